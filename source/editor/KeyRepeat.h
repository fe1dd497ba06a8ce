#pragma once

namespace ostria
{

// Asks the window system, once per process, to deliver a held key's auto-repeat as presses alone.
// X otherwise sends each repeat as a release followed by a press of the same key; on a busy machine
// the press can reach the program well after its release, and a held key would stop and restart its
// note. Where the window system has no such mode (or there is none at all, as in the tests), nothing
// changes and `ComputerKeyboard`'s repeat window still joins the pairs. Message thread only.
void askForPressOnlyKeyRepeat();

} // namespace ostria
