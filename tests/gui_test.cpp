// GUI glue: PNG pictures and the icon, fonts, input routing and the GL painter.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/gui.h"
#include "gui/image.h"
#include "main/screens/weather_pickers.h"

namespace {

using vz::gui::Image;

// The bitwise CRC-32 that PNG chunks carry, without a table: the register starts at all ones and
// is inverted at the end, so an empty range gives 0.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction gives a mask: all ones when the low bit is set, zero otherwise, so the
        // polynomial goes in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Overwrites four bytes in place, high byte first, as PNG stores its integers: 100000 is
// 0x000186A0 and becomes 00 01 86 A0. The vector must already hold at + 4 bytes; nothing is
// checked or grown.
void put_be32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    v[at] = static_cast<std::uint8_t>(x >> 24);
    v[at + 1] = static_cast<std::uint8_t>(x >> 16);
    v[at + 2] = static_cast<std::uint8_t>(x >> 8);
    v[at + 3] = static_cast<std::uint8_t>(x);
}

// An owned copy of the embedded icon, so that a test can cut or patch it.
std::vector<std::uint8_t> icon_bytes() {
    auto s = vz::gui::window_icon_png();
    return {s.begin(), s.end()};
}

// The icon with its IHDR claiming another size (CRC fixed up so only the size is wrong).
std::vector<std::uint8_t> icon_claiming(std::uint32_t w, std::uint32_t h) {
    auto v = icon_bytes();
    // signature (8), IHDR length (4), "IHDR" (4), width, height ...
    put_be32(v, 16, w);
    // The height follows the width's four bytes: 8 + 4 + 4 + 4 = 20.
    put_be32(v, 20, h);
    // A chunk's CRC covers its type and its data but not its length: 4 + 13 = 17 bytes from offset
    // 12, which end at 29, where the CRC itself is stored. Left stale, the CRC could be the reason
    // for a refusal instead of the size.
    put_be32(v, 29, crc32(v.data() + 12, 17));
    return v;
}

TEST(GuiImage, EmbeddedIconIsA64SquareBadgeWithTransparentCorners) {
    auto img = vz::gui::decode_png_rgba(vz::gui::window_icon_png());
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, 64);
    ASSERT_EQ(img->height, 64);
    ASSERT_EQ(img->rgba.size(), 64u * 64u * 4u);
    // Rows run from the top with four bytes to a pixel, alpha last: (32, 32) is byte (32 * 64 +
    // 32) * 4 + 3 = 8323.
    auto alpha = [&](int x, int y) { return img->rgba[static_cast<std::size_t>(y * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(63, 63), 0);
    EXPECT_EQ(alpha(32, 32), 255);
    int clear = 0, opaque = 0;
    // A disc 64 across covers about 3217 of the 4096 pixels and leaves about 879 in the corners.
    // The two bounds below sit well under these, so soft edges, counted as neither clear nor
    // opaque, do not fail the test.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            clear += alpha(x, y) == 0;
            opaque += alpha(x, y) == 255;
        }
    EXPECT_GT(clear, 500);  // the corners outside the disc
    EXPECT_GT(opaque, 2500);
}

TEST(GuiImage, RefusesBrokenOrOversizedPngs) {
    auto icon = icon_bytes();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        // The longest side the decoder is told to accept for this case.
        int max_side;
    };
    // Each entry is broken in one way. The truncated one keeps a sound header and loses half its
    // bytes, while the last is the intact 64-pixel icon, refused just because its caller allows
    // 32.
    const std::vector<Case> cases = {
        {"empty", {}, 16384},
        {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 16384},
        {"truncated", std::vector<std::uint8_t>(icon.begin(), icon.begin() + static_cast<long>(icon.size() / 2)), 16384},
        {"header claims 100000 x 100000", icon_claiming(100000, 100000), 16384},
        {"bigger than the caller's limit", icon, 32},
    };
    for (const auto& c : cases) {
        auto r = vz::gui::decode_png_rgba(c.bytes, c.max_side);
        EXPECT_FALSE(r) << c.name;
        // The error exists only on a failed result, and the expectation above does not end the
        // test, so a wrongly accepted picture must not reach error().
        if (!r) {
            EXPECT_FALSE(r.error().empty()) << c.name;
        }
    }
    // Refused from the header alone, not by trying to allocate 40 GB.
    auto huge = vz::gui::decode_png_rgba(icon_claiming(100000, 100000));
    ASSERT_FALSE(huge);
    // The message has to name the claimed side, which shows that the size was the ground for
    // refusal.
    EXPECT_NE(huge.error().find("100000"), std::string::npos) << huge.error();
}

// The sides differ, so swapped dimensions would show. The 84 bytes are all different, since 37 is
// odd and the values wrap modulo 256 (i = 7 gives 270, stored as 14). Alpha varies too, so a
// decoder that scaled colour by alpha would not give the same bytes back.
TEST(GuiImage, EncodeDecodeRoundTripKeepsEveryByte) {
    Image img;
    img.width = 7;
    img.height = 3;
    for (int i = 0; i < img.width * img.height * 4; ++i) img.rgba.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    auto png = vz::gui::encode_png_rgba(img);
    ASSERT_TRUE(png) << png.error();
    auto back = vz::gui::decode_png_rgba(*png);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, 7);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(back->rgba, img.rgba);

    // One byte short of 7 * 3 * 4 = 84: the encoder must compare the buffer with the dimensions
    // before it reads. A default image, without pixels, is refused as well.
    Image bad = img;
    bad.rgba.pop_back();
    EXPECT_FALSE(vz::gui::encode_png_rgba(bad));
    EXPECT_FALSE(vz::gui::encode_png_rgba(Image{}));
}

TEST(GuiFonts, FacesCoverTurkishFrenchAndTheScreensSymbols) {
    ImGuiContext* ctx = vz::gui::create_context(1.5f);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ImGui::GetCurrentContext(), ctx);
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas->Fonts.Size, 2);
    ImFont* sans = atlas->Fonts[0];
    ImFont* mono = vz::gui::mono_font(ctx);
    ASSERT_EQ(mono, atlas->Fonts[1]);
    // 16 pixels at scale 1 times the 1.5 given to create_context.
    EXPECT_FLOAT_EQ(sans->FontSize, 24.0f);

    const char32_t wanted[] = U"ÄÖÜçéèàâœŒğĞşŞıİ°•…«»–—←↑→↓✓✗▲▼◀▶";
    // The array includes the literal's terminating zero, which is not a character to look up.
    for (char32_t c : wanted) {
        if (c == 0) break;
        // The lookup without fallback returns null for a missing glyph; the ordinary one would
        // hand back the replacement glyph and hide the gap. The unary plus turns the character
        // into a number for the message.
        EXPECT_NE(sans->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "sans U+" << std::hex << +c;
        EXPECT_NE(mono->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << "mono U+" << std::hex << +c;
    }
    // The second face really is the monospace one.
    float mi = mono->CalcTextSizeA(mono->FontSize, 1e9f, 0.0f, "iiii").x;
    // The huge maximum width and the zero wrap width keep the text on one uncut line, so the
    // widths compare the glyphs alone.
    float mw = mono->CalcTextSizeA(mono->FontSize, 1e9f, 0.0f, "WWWW").x;
    float si = sans->CalcTextSizeA(sans->FontSize, 1e9f, 0.0f, "iiii").x;
    float sw = sans->CalcTextSizeA(sans->FontSize, 1e9f, 0.0f, "WWWW").x;
    EXPECT_FLOAT_EQ(mi, mw);
    // Four narrow letters must be well under the width of four wide ones here, so the same face
    // loaded twice would fail.
    EXPECT_LT(si * 1.5f, sw);
    ImGui::DestroyContext(ctx);
}

// A hidden 320 x 180 window with a GL 4.5 core context on SDL's offscreen driver, drawing into
// a framebuffer object of the same size.
class GuiGl : public ::testing::Test {
protected:
    static constexpr int kW = 320;
    static constexpr int kH = 180;

    // Each step needs the one before it. A skip leaves this function at once but TearDown still
    // runs, so each handle is stored as soon as it is made and those not reached stay null or
    // zero.
    void SetUp() override {
        // SDL reads the driver's name when video starts, so this comes before the initialisation;
        // the 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no offscreen video: " << SDL_GetError();
        // Set after success, so that TearDown's quit is paired with an initialisation that took
        // place.
        video_ = true;
        // The attributes apply to windows and contexts created afterwards, so they must precede
        // both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("gui test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) GTEST_SKIP() << "no offscreen GL window: " << SDL_GetError();
        gl_ = SDL_GL_CreateContext(window_);
        if (gl_ == nullptr) GTEST_SKIP() << "no GL 4.5 core context: " << SDL_GetError();
        if (epoxy_gl_version() < 45) GTEST_SKIP() << "GL " << epoxy_gl_version() << " below 4.5";

        glCreateRenderbuffers(1, &colour_);
        glNamedRenderbufferStorage(colour_, GL_RGBA8, kW, kH);
        glCreateFramebuffers(1, &fbo_);
        glNamedFramebufferRenderbuffer(fbo_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
        ASSERT_EQ(glCheckNamedFramebufferStatus(fbo_, GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

        // The GUI context comes before the painter, which uploads that context's font atlas; the
        // atlas test relies on the upload having happened by the end of SetUp.
        ctx_ = vz::gui::create_context(1.0f);
        auto p = vz::gui::Painter::create();
        ASSERT_TRUE(p) << p.error();
        painter_.emplace(std::move(*p));
    }

    // Releases in the reverse order of SetUp. The painter goes while the GUI and GL contexts both
    // live, and the framebuffer objects are deleted while the GL context can still take the calls.
    void TearDown() override {
        painter_.reset();
        if (ctx_ != nullptr) ImGui::DestroyContext(ctx_);
        if (fbo_ != 0) glDeleteFramebuffers(1, &fbo_);
        if (colour_ != 0) glDeleteRenderbuffers(1, &colour_);
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    template <class Ui>
    void frame(Ui&& ui) {
        // One whole GUI frame: events queued since the last one are taken in here, ui() records
        // its widgets, and Render() turns them into the draw data that stays readable until the
        // next frame begins.
        vz::gui::new_frame(ctx_, window_, 1.0f / 60.0f);
        ui();
        ImGui::Render();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        // 128 / 255 is stored exactly as 128 in the RGBA8 target, so untouched pixels equal
        // kBackground without a tolerance.
        glClearColor(0.0f, 0.0f, 128.0f / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        painter_->draw(ImGui::GetDrawData(), kW, kH);
        glFinish();
    }

    // (x, y) in GUI coordinates, y down from the top.
    std::array<int, 4> pixel(int x, int y) {
        std::uint8_t p[4] = {};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // GL counts rows from the bottom: GUI row 0 is read from row 179 and GUI row 179 from row
        // 0.
        glReadPixels(x, kH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    // SDL_Event is a union, so motion and button events must each fill their own member; the
    // button argument has no effect on a motion event.
    static SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
        }
        return e;
    }

    // Sets both the physical scancode and the key symbol it has in the current layout, as a real
    // key event does.
    static SDL_Event key(Uint32 type, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        return e;
    }

    // A fixed panel at (180, 100)-(310, 170).
    static void panel() {
        // Position and size are forced in every frame, so the tests can rely on fixed coordinates
        // inside and outside the panel.
        ImGui::SetNextWindowPos(ImVec2(180, 100));
        ImGui::SetNextWindowSize(ImVec2(130, 70));
        ImGui::Begin("Gösterge paneli", nullptr, ImGuiWindowFlags_NoCollapse);
        ImGui::TextUnformatted("Gösterge paneli");
        ImGui::End();
    }

    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    GLuint fbo_ = 0;
    GLuint colour_ = 0;
    ImGuiContext* ctx_ = nullptr;
    // Optional because a painter can be made only once SetUp has a GL context, and so that
    // TearDown can destroy it before that context.
    std::optional<vz::gui::Painter> painter_;
};

using Rgba = std::array<int, 4>;
// Must match the clear colour in GuiGl::frame.
constexpr Rgba kBackground = {0, 0, 128, 255};

TEST_F(GuiGl, DrawsListsTheRightWayUpWithScissorUnderBothClipOrigins) {
    struct Origin {
        GLenum origin, depth;
        const char* name;
    };
    for (Origin o : {Origin{GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE, "lower-left"},
                     Origin{GL_UPPER_LEFT, GL_ZERO_TO_ONE, "upper-left, zero-to-one"}}) {
        SCOPED_TRACE(o.name);
        // The clip origin and depth range are context state that the painter has to cope with: the
        // same pixels are expected under both settings.
        glClipControl(o.origin, o.depth);
        auto ui = [] {
            panel();
            ImDrawList* fg = ImGui::GetForegroundDrawList();
            fg->AddRectFilled(ImVec2(20, 10), ImVec2(80, 50), IM_COL32(255, 0, 0, 255));
            // Clipped to its top third: the rest must stay background.
            fg->PushClipRect(ImVec2(100, 0), ImVec2(160, 60));
            // The rectangle runs the full height while the clip ends at 60. A scissor box measured
            // from the wrong edge would leave green at rows 120 to 180 instead, which the probes
            // at 120 and 170 catch.
            fg->AddRectFilled(ImVec2(100, 0), ImVec2(160, 180), IM_COL32(0, 255, 0, 255));
            fg->PopClipRect();
            fg->AddText(ImVec2(20, 120), IM_COL32(255, 255, 255, 255), "Gösterge paneli");
        };
        frame(ui);
        frame(ui);

        EXPECT_EQ(pixel(50, 30), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixel(50, 150), kBackground);  // where a flipped rectangle would land
        EXPECT_EQ(pixel(130, 30), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(pixel(130, 120), kBackground);
        EXPECT_EQ(pixel(130, 170), kBackground);
        EXPECT_EQ(pixel(5, 5), kBackground);
        EXPECT_NE(pixel(300, 160), kBackground);  // the panel's body

        int lit = 0;
        // Counts strong red, which the white letters have and the blue background lacks. The box
        // is 142 by 24, 3408 pixels: over 60 lit means letters were drawn, and under 1704 means
        // they are not solid quads, as a missing font texture could give.
        for (int y = 118; y < 142; ++y)
            for (int x = 18; x < 160; ++x) lit += pixel(x, y)[0] > 160;
        EXPECT_GT(lit, 60) << "the text was not drawn";
        EXPECT_LT(lit, 142 * 24 / 2) << "the text is a block";

        // The painter must not leave its blending or scissor test switched on for whatever draws
        // next.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

// The glyphs live in the texture once uploaded: the atlas keeps no pictures of its own, and an
// upload after that (new fonts) has it draw them again.
TEST_F(GuiGl, TheAtlasLetsGoOfItsPicturesOnceUploaded) {
    // Nothing has been drawn yet: the pictures must be gone from the upload made in SetUp alone.
    ImFontAtlas* atlas = ctx_->IO.Fonts;
    EXPECT_EQ(atlas->TexPixelsAlpha8, nullptr);
    EXPECT_EQ(atlas->TexPixelsRGBA32, nullptr);
    // The atlas has no pixels left at this point, so it must rasterise the glyphs again for this
    // upload and then release them again. The text drawn below shows that the new texture holds
    // real glyphs.
    painter_->rebuild_fonts();
    EXPECT_EQ(atlas->TexPixelsRGBA32, nullptr);
    auto ui = [] { ImGui::GetForegroundDrawList()->AddText(ImVec2(20, 120), IM_COL32(255, 255, 255, 255), "Gösterge paneli"); };
    frame(ui);
    frame(ui);
    int lit = 0;
    for (int y = 118; y < 142; ++y)
        for (int x = 18; x < 160; ++x) lit += pixel(x, y)[0] > 160;
    EXPECT_GT(lit, 60) << "the text was not drawn";
    EXPECT_LT(lit, 142 * 24 / 2) << "the text is a block";
}

TEST_F(GuiGl, ListsBeyond64kVerticesDrawWithTheirOffsets) {
    auto ui = [] {
        // 12,000 anti-aliased specks (6 vertices each) push the list past 16-bit indices, so
        // ImGui starts a command with a vertex offset; then one large triangle after the split.
        ImDrawList* bg = ImGui::GetBackgroundDrawList();
        // 12000 * 6 = 72000 vertices, beyond the 65536 that a 16-bit index can reach. The specks
        // stay within a small patch near (300, 160), clear of the pixels probed later.
        for (int i = 0; i < 12000; ++i) {
            float x = 300.0f + static_cast<float>(i % 16), y = 160.0f + static_cast<float>((i / 16) % 16);
            bg->AddTriangleFilled(ImVec2(x, y), ImVec2(x + 1, y), ImVec2(x, y + 1), IM_COL32(0, 0, 0, 255));
        }
        // Its vertices come after the split. Drawn without the vertex offset, its indices would
        // pick early speck vertices and the large triangle would not appear.
        bg->AddTriangleFilled(ImVec2(20, 100), ImVec2(140, 100), ImVec2(20, 170), IM_COL32(255, 255, 0, 255));
        // A second list: drawn from its own share of the shared index buffer.
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(200, 20), ImVec2(260, 60), IM_COL32(255, 0, 0, 255));
    };
    frame(ui);
    const ImDrawData* dd = ImGui::GetDrawData();
    bool split = false;
    for (int n = 0; n < dd->CmdListsCount; ++n)
        for (const ImDrawCmd& c : dd->CmdLists[n]->CmdBuffer) split |= c.VtxOffset > 0;
    // Without a split the pixel checks would pass and prove nothing about offsets, so the test
    // stops here.
    ASSERT_TRUE(split) << "the list did not need a vertex offset";
    EXPECT_EQ(pixel(45, 115), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(pixel(230, 40), (Rgba{255, 0, 0, 255}));
    // Inside the triangle's bounding box but beyond its sloping edge, which is at about y = 112
    // where x = 120: a filled box would fail here.
    EXPECT_EQ(pixel(120, 160), kBackground);
}

TEST_F(GuiGl, MouseOverAWindowIsConsumedAndOverEmptySpaceIsNot) {
    frame(panel);
    // ImGui finds the window under the pointer from windows already submitted, so the panel must
    // have been through frames before the events arrive.
    frame(panel);
    EXPECT_TRUE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEMOTION, 240, 140)));
    EXPECT_TRUE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONDOWN, 240, 140)));
    EXPECT_TRUE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONUP, 240, 140)));
    // Lets ImGui take in the release, so that the next press does not start with a button still
    // held.
    frame(panel);

    // (100, 150) is inside ImGui's unused fallback window, which is not shown.
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEMOTION, 100, 150)));
    // This press over empty space decides who owns the drag until its release, wherever the
    // pointer goes in between.
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONDOWN, 100, 150, SDL_BUTTON_RIGHT)));
    // A drag that started outside stays outside while it crosses the panel.
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEMOTION, 240, 140)));
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONUP, 240, 140, SDL_BUTTON_RIGHT)));
    frame(panel);
    // No motion event leads here: the pointer was last over the panel, so the answer has to come
    // from the click's own position.
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONDOWN, 20, 20)));
    EXPECT_FALSE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONUP, 20, 20)));
}

TEST_F(GuiGl, TextFieldHoldsTheKeyboardUntilItsFocusIsDropped) {
    char text[64] = "";
    // Filled in by each frame with the field's corners, so the click can be aimed at its middle
    // whatever the font or style.
    ImVec2 lo, hi;
    auto ui = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 80));
        ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoTitleBar);
        ImGui::InputText("##name", text, sizeof text);
        lo = ImGui::GetItemRectMin();
        hi = ImGui::GetItemRectMax();
        ImGui::End();
    };
    frame(ui);
    frame(ui);
    EXPECT_FALSE(vz::gui::wants_keyboard(ctx_));
    // With no field active, keys pass through to the rest of the program.
    EXPECT_FALSE(vz::gui::process_event(ctx_, key(SDL_KEYDOWN, SDL_SCANCODE_A)));
    EXPECT_FALSE(vz::gui::process_event(ctx_, key(SDL_KEYUP, SDL_SCANCODE_A)));

    // Press and release between two frames: the click must still reach the field.
    int cx = static_cast<int>((lo.x + hi.x) / 2), cy = static_cast<int>((lo.y + hi.y) / 2);
    EXPECT_TRUE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONDOWN, cx, cy)));
    EXPECT_TRUE(vz::gui::process_event(ctx_, mouse(SDL_MOUSEBUTTONUP, cx, cy)));
    // ImGui spreads a press and release that arrive together over successive frames, so a second
    // frame is needed for the whole click to take effect.
    frame(ui);
    frame(ui);
    ASSERT_TRUE(vz::gui::wants_keyboard(ctx_));

    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    // SDL delivers typed text as UTF-8 in a fixed array; these two letters take four bytes and the
    // terminator.
    std::snprintf(t.text.text, sizeof t.text.text, "%s", "ğü");
    EXPECT_TRUE(vz::gui::process_event(ctx_, t));
    // An arrow key types nothing, yet it must be consumed while the field is active, or it would
    // also act outside the form.
    EXPECT_TRUE(vz::gui::process_event(ctx_, key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT)));
    EXPECT_TRUE(vz::gui::process_event(ctx_, key(SDL_KEYUP, SDL_SCANCODE_RIGHT)));
    frame(ui);
    EXPECT_STREQ(text, "ğü");

    vz::gui::drop_keyboard_focus(ctx_);
    // The drop counts at once, before another frame, so an Escape that follows directly is already
    // passed on.
    EXPECT_FALSE(vz::gui::wants_keyboard(ctx_));
    EXPECT_FALSE(vz::gui::process_event(ctx_, key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(vz::gui::process_event(ctx_, key(SDL_KEYUP, SDL_SCANCODE_ESCAPE)));
    // Two more frames show that the field does not take the keyboard back by itself.
    frame(ui);
    frame(ui);
    EXPECT_FALSE(vz::gui::wants_keyboard(ctx_));
}

// A slider's grab in the middle of its track passes under the value's figures: none of the
// grab's blue shows within the text.
TEST_F(GuiGl, ASlidersGrabPassesUnderItsFigures) {
    double hour = 12.0;
    ImVec2 lo, hi;
    auto ui = [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 80));
        ImGui::Begin("weather", nullptr, ImGuiWindowFlags_NoTitleBar);
        vz::main::zone_time_slider("##hour", hour, true, 200);
        lo = ImGui::GetItemRectMin();
        hi = ImGui::GetItemRectMax();
        ImGui::End();
    };
    frame(ui);
    frame(ui);
    // Leaves room for track on both sides of the figures, which the later count depends on.
    ASSERT_GT(hi.x - lo.x, 100);
    const std::string text = vz::main::hour_text(hour);
    // CalcTextSize measures with the current context's font, so the context is set explicitly
    // first.
    ImGui::SetCurrentContext(ctx_);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    // The figures are centred in the slider: x0 and x1 are the slider's middle less and plus half
    // the text's width.
    const int x0 = static_cast<int>((lo.x + hi.x - size.x) / 2), x1 = static_cast<int>((lo.x + hi.x + size.x) / 2);
    const ImVec4 grab = ImGui::GetStyle().Colors[ImGuiCol_SliderGrab];
    const Rgba blue = {static_cast<int>(grab.x * 255), static_cast<int>(grab.y * 255), static_cast<int>(grab.z * 255), 255};
    int grab_pixels = 0, track_pixels = 0;
    for (int y = static_cast<int>(lo.y) + 2; y < static_cast<int>(hi.y) - 2; ++y)
        for (int x = static_cast<int>(lo.x) + 2; x < static_cast<int>(hi.x) - 2; ++x) {
            const Rgba p = pixel(x, y);
            // A tolerance of 24 per channel allows for rounding and for a little blending with
            // what lies beneath.
            const bool is_grab = std::abs(p[0] - blue[0]) < 24 && std::abs(p[1] - blue[1]) < 24 && std::abs(p[2] - blue[2]) < 24;
            if (!is_grab) continue;
            // Counts by column: a grab pixel anywhere between x0 and x1, above or below the
            // letters included, is a failure.
            if (x >= x0 && x < x1) ++grab_pixels;
            else ++track_pixels;
        }
    EXPECT_EQ(grab_pixels, 0);
    // The grab is drawn, beside the figures: moved to the left end it shows there.
    hour = 0;
    frame(ui);
    frame(ui);
    track_pixels = 0;
    // The two-pixel inset keeps the frame's edge out of the count, and stopping at x0 leaves out
    // the figures.
    for (int y = static_cast<int>(lo.y) + 2; y < static_cast<int>(hi.y) - 2; ++y)
        for (int x = static_cast<int>(lo.x) + 2; x < x0; ++x) {
            const Rgba p = pixel(x, y);
            track_pixels += std::abs(p[0] - blue[0]) < 24 && std::abs(p[1] - blue[1]) < 24 && std::abs(p[2] - blue[2]) < 24;
        }
    // Keeps the zero above from being empty: were the grab not drawn, or its colour not
    // recognised, this count would fail.
    EXPECT_GT(track_pixels, 20);
}

}  // namespace
