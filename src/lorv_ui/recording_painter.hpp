#pragma once
// A painter that writes each draw call as one line of text, so that tests
// can read what a frame drew:
//
//   quad 10,20 100x30 bg=#ff0000ff radii=4,4,4,4 border=1,1,1,1 #000000ff
//   text 12,40 "Hello" size=14 #ffffffff
//   clip 0,0 200x100
//   unclip
//
// Defaults are left out (no radii, no border, opacity 1).

#include "lorv_ui/scene.hpp"

#include <string>
#include <vector>

namespace lorv::ui {

class RecordingPainter : public Painter {
public:
    void quad(const Quad& q) override;
    void shadow(const Shadow& s) override;
    void glyph_run(const GlyphRun& g) override;
    void underline(const Underline& u) override;
    void image(const Image& i) override;
    void icon(const Icon& i) override;
    void path(const Path& p) override;
    void push_clip(const ClipPush& c) override;
    void pop_clip() override;

    const std::vector<std::string>& lines() const { return lines_; }
    // All lines joined with "\n".
    std::string text() const;
    void clear() { lines_.clear(); }

private:
    std::vector<std::string> lines_;
};

// Replays a scene into a fresh recording.
std::vector<std::string> record(const Scene& scene);

}  // namespace lorv::ui
