// Draws the editor's artwork band picture: a violin standing upright near the right edge with its bow
// leaning across it, warmly lit against dark brown, the left two thirds dark and calm so that the
// panels drawn over it stay readable. Everything is drawn here from paths and gradients; the result
// is written as a 1600 x 800 JPEG.
//
//   violin-artwork out.jpg

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <vector>

using namespace juce;

namespace
{
constexpr int imageWidth = 1600, imageHeight = 800;

// Violin measures in millimetres: x across from the centre line, y down from the top of the body.
Path bodyOutline()
{
    // Right half, from the top of the upper bout round to the bottom of the lower bout.
    Path half;
    half.startNewSubPath(0, 0);
    half.cubicTo(38, 0, 84, 14, 84, 62);
    half.cubicTo(84, 96, 80, 110, 80, 122);    // upper bout down to the upper corner
    half.cubicTo(70, 124, 58, 134, 56, 158);   // into the C-bout
    half.cubicTo(54, 184, 58, 206, 80, 222);   // out to the lower corner
    half.cubicTo(80, 230, 104, 236, 104, 280); // lower bout
    half.cubicTo(104, 330, 62, 356, 0, 356);

    Path outline;
    outline.startNewSubPath(0, 0);
    // Walk the right half, then the left half mirrored and reversed.
    Path::Iterator it(half);
    std::vector<std::array<float, 6>> segments;
    while (it.next())
        if (it.elementType == Path::Iterator::cubicTo)
            segments.push_back({it.x1, it.y1, it.x2, it.y2, it.x3, it.y3});
    for (const auto& s : segments)
        outline.cubicTo(s[0], s[1], s[2], s[3], s[4], s[5]);
    // Back up the left side: each segment reversed and mirrored.
    for (size_t i = segments.size(); i-- > 0;)
    {
        const auto& s = segments[i];
        const float startX = i == 0 ? 0.0f : segments[i - 1][4], startY = i == 0 ? 0.0f : segments[i - 1][5];
        outline.cubicTo(-s[2], s[3], -s[0], s[1], -startX, startY);
    }
    outline.closeSubPath();
    return outline;
}

Path fHole(float side)
{
    // An S from a small upper eye near the centre to a larger lower eye further out.
    Path stem;
    stem.startNewSubPath(side * 29, 150);
    stem.cubicTo(side * 40, 160, side * 28, 200, side * 44, 226);
    PathStrokeType(3.4f, PathStrokeType::curved, PathStrokeType::rounded).createStrokedPath(stem, stem);
    stem.addEllipse(side * 29 - 3, 147, 6, 6);
    stem.addEllipse(side * 44 - 4, 223, 8, 8);
    // The two nicks at the bridge line.
    stem.addRectangle(side * 36 - 4, 188, 8, 1.4f);
    return stem;
}

struct Rng
{
    uint32_t state = 0x1234567u;
    float next() // 0..1
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 4294967295.0f;
    }
};

void drawBackground(Graphics& g)
{
    g.fillAll(Colour(0xff17110d));
    // Warm light falling from the upper right onto the violin.
    ColourGradient light(Colour(0xff5a3a20), 1330, 300, Colour(0xff17110d), 1330 - 640, 300, true);
    light.addColour(0.35, Colour(0xff3a2616));
    light.addColour(0.7, Colour(0xff1f1610));
    g.setGradientFill(light);
    g.fillAll();
    // The left two thirds stay dark and calm.
    ColourGradient shade(Colour(0xff15100c), 0, 0, Colour(0x0015100c), 1120, 0, false);
    shade.addColour(0.6, Colour(0xf015100c));
    g.setGradientFill(shade);
    g.fillAll();
}

void drawShadow(Graphics& g, const Path& body, const AffineTransform& place)
{
    // A soft shadow thrown down and to the left, built from a few widening passes.
    for (int i = 6; i >= 1; --i)
    {
        Path p(body);
        p.applyTransform(place.translated(-10.0f - 3.0f * float(i), 14.0f + 2.0f * float(i)));
        g.setColour(Colours::black.withAlpha(0.07f));
        g.strokePath(p, PathStrokeType(float(i) * 7.0f));
        g.fillPath(p);
    }
}

void drawViolin(Graphics& g, const AffineTransform& place, Rng& rng)
{
    const auto body = bodyOutline();
    drawShadow(g, body, place);

    auto placed = [&](Path p)
    {
        p.applyTransform(place);
        return p;
    };
    auto pt = [&](float x, float y)
    {
        float px = x, py = y;
        place.transformPoint(px, py);
        return Point<float>(px, py);
    };

    // Neck, under the fingerboard, from the body up to the pegbox.
    {
        Path neck;
        neck.addRoundedRectangle(-14, -138, 28, 146, 6);
        ColourGradient wood(Colour(0xff8a4a1c), pt(-14, -60), Colour(0xff3a1a08), pt(14, -60), false);
        g.setGradientFill(wood);
        g.fillPath(placed(neck));
    }

    // Pegbox and scroll.
    {
        Path box;
        box.startNewSubPath(-14, -132);
        box.lineTo(-12, -205);
        box.lineTo(12, -205);
        box.lineTo(14, -132);
        box.closeSubPath();
        ColourGradient wood(Colour(0xff9a5420), pt(-14, -170), Colour(0xff40200c), pt(14, -170), false);
        g.setGradientFill(wood);
        g.fillPath(placed(box));
        Path hollow;
        hollow.addRoundedRectangle(-7, -198, 14, 60, 5);
        g.setColour(Colour(0xff140a05));
        g.fillPath(placed(hollow));

        // Pegs: two on each side, heads out.
        for (int k = 0; k < 4; ++k)
        {
            const float y = -188.0f + 15.0f * float(k);
            const float side = (k % 2 == 0) ? -1.0f : 1.0f;
            Path shaft;
            shaft.addRoundedRectangle(side < 0 ? -30.0f : 10.0f, y - 2.5f, 20, 5, 2);
            Path head;
            head.addEllipse(side < 0 ? -46.0f : 28.0f, y - 7, 18, 14);
            g.setColour(Colour(0xff0d0907));
            g.fillPath(placed(shaft));
            ColourGradient ebony(Colour(0xff4a3a30), pt(side * 30, y - 7), Colour(0xff0a0706),
                                 pt(side * 40, y + 7), false);
            g.setGradientFill(ebony);
            g.fillPath(placed(head));
        }

        // The scroll: a disc with a spiral cut into it.
        Path disc;
        disc.addEllipse(-19, -246, 38, 42);
        ColourGradient scrollWood(Colour(0xffb06428), pt(8, -240), Colour(0xff3a1a08), pt(-14, -208), false);
        g.setGradientFill(scrollWood);
        g.fillPath(placed(disc));
        Path spiral;
        const float cx = 1.0f, cy = -226.0f;
        for (int i = 0; i <= 160; ++i)
        {
            const float a = float(i) / 160.0f * MathConstants<float>::twoPi * 2.6f;
            const float r = 17.0f * (1.0f - float(i) / 190.0f) * std::exp(-a * 0.16f);
            const Point<float> p(cx + r * std::sin(a), cy - r * std::cos(a));
            if (i == 0)
                spiral.startNewSubPath(p);
            else
                spiral.lineTo(p);
        }
        g.setColour(Colour(0xcc1a0c05));
        g.strokePath(placed(spiral), PathStrokeType(2.2f));
        g.setColour(Colour(0x55ffd8a0));
        spiral.applyTransform(AffineTransform::translation(0.8f, -0.8f));
        g.strokePath(placed(spiral), PathStrokeType(0.9f));
    }

    // The body: varnished maple back seen through a spruce top, lit from the upper right.
    {
        const auto outline = placed(body);
        ColourGradient varnish(Colour(0xffd0802e), pt(40, 90), Colour(0xff3a1606), pt(-110, 330), true);
        varnish.addColour(0.25, Colour(0xffb8641e));
        varnish.addColour(0.6, Colour(0xff7a3510));
        g.setGradientFill(varnish);
        g.fillPath(outline);

        Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(outline);
        // Spruce grain: fine lines along the body, a little wavy.
        for (float x = -104; x <= 104; x += 2.6f + rng.next() * 2.2f)
        {
            Path line;
            line.startNewSubPath(x, 0);
            for (float y = 20; y <= 360; y += 20)
                line.lineTo(x + 0.7f * std::sin(y * 0.05f + x), y);
            g.setColour(Colour(0xff2a1004).withAlpha(0.06f + 0.08f * rng.next()));
            g.strokePath(placed(line), PathStrokeType(0.8f + rng.next()));
        }
        // Darker edges where the arching falls away.
        for (int i = 0; i < 8; ++i)
        {
            g.setColour(Colour(0xff1a0802).withAlpha(0.09f));
            g.strokePath(outline, PathStrokeType(8.0f + 7.0f * float(i)));
        }
        // A long highlight on the arching of the upper and lower bouts.
        ColourGradient sheen(Colour(0x50ffe0b0), pt(48, 70), Colour(0x00ffe0b0), pt(48 - 60, 70), true);
        g.setGradientFill(sheen);
        g.fillPath(outline);
        ColourGradient sheen2(Colour(0x40ffd8a0), pt(58, 280), Colour(0x00ffd8a0), pt(58 - 70, 280), true);
        g.setGradientFill(sheen2);
        g.fillPath(outline);
    }
    // Purfling, a little inside the edge, and the edge itself catching the light.
    {
        auto inset = body;
        inset.applyTransform(AffineTransform::scale(0.955f, 0.975f).translated(0, 4.5f));
        g.setColour(Colour(0xcc120804));
        g.strokePath(placed(inset), PathStrokeType(1.6f));
        g.setColour(Colour(0x80f0c080));
        g.strokePath(placed(body), PathStrokeType(1.2f));
    }

    g.setColour(Colour(0xff0c0604));
    g.fillPath(placed(fHole(-1)));
    g.fillPath(placed(fHole(1)));

    // Fingerboard, ebony, over the neck and part of the body.
    {
        Path board;
        board.startNewSubPath(-12, -134);
        board.lineTo(12, -134);
        board.lineTo(21, 150);
        board.lineTo(-21, 150);
        board.closeSubPath();
        ColourGradient ebony(Colour(0xff3a2e28), pt(8, 0), Colour(0xff0a0706), pt(-21, 40), false);
        g.setGradientFill(ebony);
        g.fillPath(placed(board));
        g.setColour(Colour(0x30ffffff));
        Path edge;
        edge.startNewSubPath(12, -134);
        edge.lineTo(21, 150);
        g.strokePath(placed(edge), PathStrokeType(1.0f));
    }

    // Tailpiece, end button and chinrest.
    {
        Path tail;
        tail.startNewSubPath(-20, 252);
        tail.cubicTo(-20, 244, 20, 244, 20, 252);
        tail.lineTo(11, 342);
        tail.lineTo(-11, 342);
        tail.closeSubPath();
        ColourGradient ebony(Colour(0xff4a3c34), pt(12, 260), Colour(0xff080504), pt(-16, 330), false);
        g.setGradientFill(ebony);
        g.fillPath(placed(tail));
        Path chin;
        chin.addEllipse(-86, 292, 62, 44);
        g.setColour(Colour(0xe00c0806));
        g.fillPath(placed(chin));
        Path button;
        button.addEllipse(-5, 350, 10, 10);
        g.setColour(Colour(0xff0c0806));
        g.fillPath(placed(button));
    }

    // Bridge, pale maple, standing between the f-hole nicks.
    {
        Path bridge;
        bridge.startNewSubPath(-22, 192);
        bridge.cubicTo(-10, 184, 10, 184, 22, 192);
        bridge.lineTo(22, 197);
        bridge.lineTo(-22, 197);
        bridge.closeSubPath();
        g.setColour(Colour(0x66000000));
        g.fillPath(placed(bridge), AffineTransform::translation(-4, 5));
        ColourGradient maple(Colour(0xfff0d6a8), pt(20, 188), Colour(0xffa07848), pt(-22, 196), false);
        g.setGradientFill(maple);
        g.fillPath(placed(bridge));
    }

    // Strings: nut to bridge to tailpiece.
    for (int s = 0; s < 4; ++s)
    {
        const float f = float(s) - 1.5f;
        Path string;
        string.startNewSubPath(f * 5.2f, -134);
        string.lineTo(f * 11.0f, 187);
        string.lineTo(f * 7.0f, 256);
        g.setColour(Colour(0x40000000));
        g.strokePath(placed(string), PathStrokeType(2.2f), AffineTransform::translation(-2, 3));
        g.setColour(Colour(0xffd8cbb0).withAlpha(0.75f + 0.06f * f));
        g.strokePath(placed(string), PathStrokeType(0.9f + 0.15f * (1.5f - f)));
    }
}

void drawBow(Graphics& g, Point<float> frogEnd, Point<float> tipEnd)
{
    const auto along = (tipEnd - frogEnd) / frogEnd.getDistanceFrom(tipEnd);
    const Point<float> across(-along.y, along.x); // towards the hair side
    const float length = frogEnd.getDistanceFrom(tipEnd);

    // Shadow of the whole bow on the violin and the wall.
    Path shadowLine;
    shadowLine.startNewSubPath(frogEnd + Point<float>(-14, 12));
    shadowLine.lineTo(tipEnd + Point<float>(-14, 12));
    g.setColour(Colour(0x50000000));
    g.strokePath(shadowLine, PathStrokeType(9.0f, PathStrokeType::curved, PathStrokeType::rounded));

    // Hair: straight, pale, from the frog to the head.
    const auto hairStart = frogEnd + along * 30.0f + across * 15.0f;
    const auto hairEnd = tipEnd - along * 14.0f + across * 9.0f;
    Path hair;
    hair.startNewSubPath(hairStart);
    hair.lineTo(hairEnd);
    g.setColour(Colour(0xccece2cc));
    g.strokePath(hair, PathStrokeType(4.0f));
    g.setColour(Colour(0x66ffffff));
    g.strokePath(hair, PathStrokeType(1.0f), AffineTransform::translation(across * -1.0f));

    // Stick: slightly cambered towards the hair in the middle.
    Path stick;
    stick.startNewSubPath(frogEnd);
    const auto mid = frogEnd + along * (length * 0.5f) + across * 5.0f;
    stick.quadraticTo(mid, tipEnd);
    g.setColour(Colour(0xff3a1408));
    g.strokePath(stick, PathStrokeType(6.0f, PathStrokeType::curved, PathStrokeType::rounded));
    g.setColour(Colour(0xff8a3a18));
    g.strokePath(stick, PathStrokeType(3.0f, PathStrokeType::curved, PathStrokeType::rounded),
                 AffineTransform::translation(across * -1.2f));
    g.setColour(Colour(0x80ffc890));
    g.strokePath(stick, PathStrokeType(0.9f), AffineTransform::translation(across * -2.2f));

    // Head at the tip with its ivory face.
    Path head;
    head.startNewSubPath(tipEnd - along * 22.0f);
    head.lineTo(tipEnd + across * 2.0f);
    head.lineTo(tipEnd + across * 12.0f - along * 4.0f);
    head.lineTo(tipEnd + across * 10.0f - along * 16.0f);
    head.closeSubPath();
    g.setColour(Colour(0xff2a0e06));
    g.fillPath(head);
    g.setColour(Colour(0xffe8dcc4));
    Path face;
    face.startNewSubPath(tipEnd + across * 12.0f - along * 4.0f);
    face.lineTo(tipEnd + across * 10.0f - along * 16.0f);
    g.strokePath(face, PathStrokeType(3.0f));

    // Frog (ebony with a pearl eye and a silver ferrule) and the screw button behind it.
    const auto frogBase = frogEnd + along * 22.0f;
    Path frog;
    frog.startNewSubPath(frogBase + across * 3.0f);
    frog.lineTo(frogBase + along * 44.0f + across * 3.0f);
    frog.lineTo(frogBase + along * 38.0f + across * 19.0f);
    frog.lineTo(frogBase + along * 4.0f + across * 21.0f);
    frog.closeSubPath();
    g.setColour(Colour(0xff0c0807));
    g.fillPath(frog);
    g.setColour(Colour(0xffd6e0e6));
    const auto eye = frogBase + along * 22.0f + across * 11.0f;
    g.fillEllipse(eye.x - 3.2f, eye.y - 3.2f, 6.4f, 6.4f);
    Path ferrule;
    ferrule.startNewSubPath(frogBase + along * 42.0f + across * 4.0f);
    ferrule.lineTo(frogBase + along * 37.0f + across * 19.0f);
    g.setColour(Colour(0xffc8c4bc));
    g.strokePath(ferrule, PathStrokeType(3.0f));
    Path button;
    button.startNewSubPath(frogEnd);
    button.lineTo(frogEnd + along * 20.0f);
    g.setColour(Colour(0xffb8b0a0));
    g.strokePath(button, PathStrokeType(6.0f, PathStrokeType::curved, PathStrokeType::rounded));
    g.setColour(Colour(0xff3a2a20));
    g.strokePath(button, PathStrokeType(2.0f), AffineTransform::translation(along * 6.0f));
}

void addGrain(Image& image, Rng& rng)
{
    Image::BitmapData pixels(image, Image::BitmapData::readWrite);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour(x, y);
            const float n = (rng.next() - 0.5f) * 0.022f;
            pixels.setPixelColour(x, y, c.withBrightness(jlimit(0.0f, 1.0f, c.getBrightness() + n)));
        }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: violin-artwork out.jpg\n";
        return 2;
    }
    Image image(Image::RGB, imageWidth, imageHeight, true);
    Rng rng;
    {
        Graphics g(image);
        g.setImageResamplingQuality(Graphics::highResamplingQuality);
        drawBackground(g);
        // Upright near the right edge, leaning back a little; 0.98 pixels per millimetre.
        const auto place = AffineTransform::scale(0.98f).rotated(0.06f).translated(1290.0f, 338.0f);
        drawViolin(g, place, rng);
        drawBow(g, {1455.0f, 700.0f}, {1115.0f, 105.0f});
        // A last warm glow from the light, and a vignette towards the corners.
        ColourGradient glow(Colour(0x22ffb060), 1380, 220, Colour(0x00ffb060), 1380 - 420, 220, true);
        g.setGradientFill(glow);
        g.fillAll();
        ColourGradient vignette(Colour(0x00000000), 1000, 400, Colour(0x90000000), 1000 + 1000, 400, true);
        g.setGradientFill(vignette);
        g.fillAll();
    }
    addGrain(image, rng);

    File out = File::getCurrentWorkingDirectory().getChildFile(String::fromUTF8(argv[1]));
    out.deleteFile();
    FileOutputStream stream(out);
    JPEGImageFormat jpeg;
    jpeg.setQuality(0.9f);
    if (!stream.openedOk() || !jpeg.writeImageToStream(image, stream))
    {
        std::cerr << "violin-artwork: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
