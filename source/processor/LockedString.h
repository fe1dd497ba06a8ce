#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace ostria
{

// A string written on the message thread and read from any thread (hosts ask for the state from
// threads of their own). Never touched by the audio thread, so a plain mutex is fine. Reads return a
// copy, so no reader ever holds a reference into a string that is being replaced. Its mutex makes it
// neither copyable nor movable.
class LockedString
{
  public:
    LockedString& operator=(std::string text)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            value.swap(text);
        }
        return *this; // the old text is freed here, outside the lock
    }

    std::string get() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return value;
    }
    operator std::string() const { return get(); }

    friend bool operator==(const LockedString& a, const std::string& b)
    {
        const std::lock_guard<std::mutex> lock(a.mutex);
        return a.value == b;
    }
    friend bool operator==(const std::string& b, const LockedString& a) { return a == b; }
    friend bool operator!=(const LockedString& a, const std::string& b) { return !(a == b); }
    friend bool operator!=(const std::string& b, const LockedString& a) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& out, const LockedString& s) { return out << s.get(); }

  private:
    mutable std::mutex mutex;
    std::string value;
};

} // namespace ostria
