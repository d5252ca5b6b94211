#include "gui/gui.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cfloat>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "core/log.h"

extern "C" const unsigned char vz_font_sans[];
extern "C" const unsigned long long vz_font_sans_size;
extern "C" const unsigned char vz_font_mono[];
extern "C" const unsigned long long vz_font_mono_size;

namespace vz::gui {

namespace {

constexpr int kKeyCount = 512;
constexpr int kButtonCount = 5;

// A mouse event the GUI sees in a later frame.
struct MouseEvent {
    enum class Kind : std::uint8_t { Move, Down, Up } kind;
    int button = 0;
    ImVec2 pos;
};

// Per-context input state. ImGui 1.86 samples KeysDown/MouseDown once per frame, so a press
// and release that arrive between two frames would be lost: the release is held back until
// the frame has seen the press, the pointer stays where the press was until then, and a
// second press waits for the next frame (a slow frame may gather several clicks).
struct InputState {
    std::bitset<kKeyCount> keys_pressed;   // pressed since the last new_frame
    std::bitset<kKeyCount> keys_release;   // released before that frame saw them
    std::array<bool, kButtonCount> buttons_pressed{};
    std::array<bool, kButtonCount> buttons_release{};
    std::vector<MouseEvent> later;              // for the next frames, in order
    std::array<bool, kButtonCount> owned{};     // held, pressed over the GUI
    std::array<bool, kButtonCount> unowned{};   // held, pressed elsewhere
    std::array<bool, kButtonCount> hidden{};    // held, pressed elsewhere and not shown to the GUI
    std::array<bool, kButtonCount> last_owned{};  // where the button's last press went
    std::array<SDL_Cursor*, ImGuiMouseCursor_COUNT> cursors{};
    ImGuiMouseCursor last_cursor = ImGuiMouseCursor_COUNT;
    char* clipboard = nullptr;
};

void shutdown_hook(ImGuiContext* ctx, ImGuiContextHook*) {
    auto* st = static_cast<InputState*>(ctx->IO.BackendPlatformUserData);
    if (st == nullptr) return;
    for (SDL_Cursor* c : st->cursors)
        if (c != nullptr) SDL_FreeCursor(c);
    if (st->clipboard != nullptr) SDL_free(st->clipboard);
    ctx->IO.BackendPlatformUserData = nullptr;
    ctx->IO.ClipboardUserData = nullptr;
    delete st;
}

const char* get_clipboard(void* user) {
    auto* st = static_cast<InputState*>(user);
    if (st == nullptr) return "";
    if (st->clipboard != nullptr) SDL_free(st->clipboard);
    st->clipboard = SDL_GetClipboardText();
    return st->clipboard != nullptr ? st->clipboard : "";
}

void set_clipboard(void*, const char* text) { SDL_SetClipboardText(text); }

InputState& state_of(ImGuiContext* ctx) {
    ImGuiIO& io = ctx->IO;
    if (io.BackendPlatformUserData != nullptr) return *static_cast<InputState*>(io.BackendPlatformUserData);
    auto* st = new InputState;
    io.BackendPlatformUserData = st;
    io.BackendPlatformName = "verozeraz-sdl2";
    io.BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
    io.GetClipboardTextFn = get_clipboard;
    io.SetClipboardTextFn = set_clipboard;
    io.ClipboardUserData = st;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_Shutdown;
    hook.Callback = shutdown_hook;
    ImGui::AddContextHook(ctx, &hook);
    return *st;
}

// Sets ctx current for the scope and puts the previous one back.
class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(ctx);
    }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

float sane_scale(float ppp) { return std::isfinite(ppp) && ppp > 0.1f ? std::min(ppp, 8.0f) : 1.0f; }

// Basic Latin, Latin-1 (with the degree sign), Latin Extended-A (Turkish and French letters),
// general punctuation, arrows, geometric shapes (triangles) and the check marks. FreeType
// skips code points the face lacks. Static: the atlas keeps the pointer for later rebuilds.
const ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin + Latin-1 Supplement
    0x0100, 0x017F,  // Latin Extended-A
    0x2000, 0x206F,  // General Punctuation
    0x20AC, 0x20AC,  // euro sign
    0x2190, 0x21FF,  // Arrows
    0x2200, 0x22FF,  // Mathematical Operators (the minus sign)
    0x25A0, 0x25FF,  // Geometric Shapes
    0x2700, 0x27BF,  // Dingbats (the aeroplane, check marks)
    0,
};

// Is a GUI window under the point? Uses the windows of the last finished frame (or of the
// running one's previous frame while a frame is open).
bool window_at(ImGuiContext* ctx, ImVec2 p) {
    if (p.x == -FLT_MAX || p.y == -FLT_MAX) return false;
    for (ImGuiWindow* w : ctx->Windows) {
        bool shown = ctx->WithinFrameScope ? w->WasActive : w->Active;
        if (!shown || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs) != 0) continue;
        ImRect r = w->OuterRectClipped;
        if ((w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize)) == 0)
            r.Expand(ctx->WindowsHoverPadding);
        if (r.Contains(p)) return true;
    }
    return false;
}

// An open popup takes every click: one in empty space closes it and must not reach the scene.
// Drags of GUI items are covered by the owned buttons.
bool gui_holds_mouse(ImGuiContext* ctx) { return ctx->OpenPopupStack.Size > 0; }

int button_index(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        case SDL_BUTTON_X1: return 3;
        case SDL_BUTTON_X2: return 4;
        default: return -1;
    }
}

bool any(const std::array<bool, kButtonCount>& a) {
    return std::any_of(a.begin(), a.end(), [](bool b) { return b; });
}

// Hands a mouse event to ImGui's state, or keeps it for a later frame when this frame's has
// a press it has not seen yet (ImGui sees one press a frame, at the pointer's place then).
void feed_mouse(ImGuiIO& io, InputState& st, const MouseEvent& e) {
    const bool waiting = !st.later.empty();
    switch (e.kind) {
        case MouseEvent::Kind::Move:
            if (waiting || any(st.buttons_pressed)) {
                // Only the last place of a run of moves matters.
                if (!st.later.empty() && st.later.back().kind == MouseEvent::Kind::Move) st.later.back() = e;
                else if (st.later.size() < 256) st.later.push_back(e);
            } else {
                io.MousePos = e.pos;
            }
            break;
        case MouseEvent::Kind::Down:
            if (waiting || any(st.buttons_pressed)) {
                st.later.push_back(e);
                break;
            }
            io.MousePos = e.pos;
            // A release ImGui never saw in a new frame leaves it counting the button as held
            // since then: this press is a new click.
            if (!io.MouseDown[e.button] && io.MouseDownDuration[e.button] >= 0) io.MouseDownDuration[e.button] = -1;
            io.MouseDown[e.button] = true;
            st.buttons_pressed[e.button] = true;
            st.buttons_release[e.button] = false;
            break;
        case MouseEvent::Kind::Up:
            if (waiting) st.later.push_back(e);
            else if (st.buttons_pressed[e.button]) st.buttons_release[e.button] = true;
            else io.MouseDown[e.button] = false;
            break;
    }
}

void set_modifiers(ImGuiIO& io, Uint16 mod) {
    io.KeyCtrl = (mod & KMOD_CTRL) != 0;
    io.KeyShift = (mod & KMOD_SHIFT) != 0;
    io.KeyAlt = (mod & KMOD_ALT) != 0;
    io.KeySuper = (mod & KMOD_GUI) != 0;
}

void update_cursor(ImGuiContext* ctx, InputState& st) {
    ImGuiIO& io = ctx->IO;
    if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) != 0 || SDL_GetRelativeMouseMode()) return;
    ImGuiMouseCursor want = ctx->MouseCursor;
    if (want == st.last_cursor) return;
    st.last_cursor = want;
    if (want < 0 || want >= ImGuiMouseCursor_COUNT) want = ImGuiMouseCursor_Arrow;
    static constexpr SDL_SystemCursor kShapes[ImGuiMouseCursor_COUNT] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZEALL,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
    };
    if (st.cursors[want] == nullptr) st.cursors[want] = SDL_CreateSystemCursor(kShapes[want]);
    if (st.cursors[want] != nullptr) SDL_SetCursor(st.cursors[want]);
}

}  // namespace

ImGuiContext* create_context(float pixels_per_point) {
    IMGUI_CHECKVERSION();
    ImGuiContext* ctx = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    state_of(ctx);

    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;

    float scale = sane_scale(pixels_per_point);
    ImGui::StyleColorsDark();
    // The screens draw their own amber ring around the gamepad's focus.
    ImGui::GetStyle().Colors[ImGuiCol_NavHighlight] = ImVec4(0, 0, 0, 0);
    ImGui::GetStyle().ScaleAllSizes(scale);
    install_fonts(ctx, scale);
    return ctx;
}

namespace {

bool font_file_name(std::string_view p) { return p.ends_with(".ttf") || p.ends_with(".otf"); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

struct Family {
    std::string_view key, pattern;
    std::array<std::string_view, 9> fallbacks;
};

constexpr std::array<Family, 2> kFamilies = {{
    {"mono", "monospace",
     {"/usr/share/fonts/google-noto/NotoSansMono-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
      "/usr/share/fonts/dejavu-sans-mono-fonts/DejaVuSansMono.ttf", "/System/Library/Fonts/SFNSMono.ttf",
      "/System/Library/Fonts/Monaco.ttf", "/System/Library/Fonts/Supplemental/Andale Mono.ttf",
      "/System/Library/Fonts/Supplemental/Courier New.ttf", "C:/Windows/Fonts/consola.ttf", "C:/Windows/Fonts/cour.ttf"}},
    {"sans", "sans",
     {"/usr/share/fonts/google-noto/NotoSans-Regular.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", "/System/Library/Fonts/SFNS.ttf",
      "/System/Library/Fonts/Supplemental/Arial.ttf", "/System/Library/Fonts/Geneva.ttf",
      "/Library/Fonts/Arial Unicode.ttf", "C:/Windows/Fonts/segoeui.ttf", "C:/Windows/Fonts/arial.ttf"}},
}};

constexpr std::array<std::string_view, 5> kSymbolFiles = {
    "C:/Windows/Fonts/seguisym.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf", "/usr/share/fonts/google-noto/NotoSansSymbols2-Regular.ttf",
    "/System/Library/Fonts/Apple Symbols.ttf"};

// Adds a system font after a family's first face, for the glyphs the faces before it lack.
void merge_font(ImFontAtlas* atlas, const std::vector<unsigned char>& bytes, float size) {
    if (bytes.empty()) return;
    void* data = IM_ALLOC(bytes.size());
    std::memcpy(data, bytes.data(), bytes.size());
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.FontDataOwnedByAtlas = true;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    atlas->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), size, &cfg, kGlyphRanges);
}

const std::vector<unsigned char>* font_bytes(const FontSet& set, std::string_view key) {
    for (const auto& [k, b] : set.fonts)
        if (k == key) return &b;
    return nullptr;
}

}  // namespace

std::optional<std::string> run_font_matcher(std::string_view pattern) {
    // Only our own fixed patterns reach the command line.
    if (pattern != "monospace" && pattern != "sans") return std::nullopt;
    std::string cmd = "fc-match -f '%{file}' " + std::string(pattern) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    std::string out;
    char buf[512];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0 && out.size() < 65536) out.append(buf, n);
    int status = pclose(p);
    if (status != 0) return std::nullopt;
    return out;
}

std::optional<std::vector<unsigned char>> read_font_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return std::nullopt;
    return bytes;
}

FontSet find_system_fonts(const FontMatcher& matcher, const FontReader& read) {
    FontSet set;
    for (const Family& f : kFamilies) {
        std::optional<std::vector<unsigned char>> found;
        if (auto answer = matcher ? matcher(f.pattern) : std::nullopt; answer && valid_utf8(*answer)) {
            std::string path(trimmed(*answer));
            if (font_file_name(path)) found = read(path);
        }
        for (std::string_view fb : f.fallbacks) {
            if (found) break;
            if (font_file_name(fb)) found = read(std::string(fb));
        }
        if (!found) {
            log::get("verozeraz")->warn("no {} font found; HUD text will be missing", f.pattern);
            continue;
        }
        set.fonts.emplace_back(std::string(f.key), std::move(*found));
        (f.key == "mono" ? set.monospace : set.proportional).emplace_back(f.key);
    }
    for (std::string_view path : kSymbolFiles) {
        if (auto bytes = read(std::string(path))) {
            set.fonts.emplace_back("symbols", std::move(*bytes));
            set.proportional.emplace_back("symbols");
            set.monospace.emplace_back("symbols");
            break;
        }
    }
    return set;
}

void install_fonts(ImGuiContext* ctx, float pixels_per_point) {
    if (ctx == nullptr) return;
    float scale = sane_scale(pixels_per_point);
    // The computer's fonts are looked up once a run; every context takes the same set.
    static const FontSet system = find_system_fonts(run_font_matcher, read_font_file);
    ImFontAtlas* atlas = ctx->IO.Fonts;
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes live in the binary
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    const float size = std::round(16.0f * scale);
    // ImGui's API wants a mutable pointer; it never writes to unowned font data.
    atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(vz_font_sans), static_cast<int>(vz_font_sans_size), size,
                                &cfg, kGlyphRanges);
    for (const std::string& key : system.proportional)
        if (const auto* b = font_bytes(system, key)) merge_font(atlas, *b, size);
    atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(vz_font_mono), static_cast<int>(vz_font_mono_size), size,
                                &cfg, kGlyphRanges);
    for (const std::string& key : system.monospace)
        if (const auto* b = font_bytes(system, key)) merge_font(atlas, *b, size);
    if (!atlas->Build()) {
        log::get("verozeraz::gui")->warn("GUI fonts failed to build; using the built-in font");
        atlas->Clear();
        atlas->FontBuilderIO = nullptr;
        ImFontConfig fallback;
        fallback.SizePixels = size;
        atlas->AddFontDefault(&fallback);
        atlas->Build();
    }
    ctx->IO.FontDefault = nullptr;  // first face
}

ImFont* mono_font(ImGuiContext* ctx) {
    if (ctx == nullptr) ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr) return nullptr;
    ImFontAtlas* atlas = ctx->IO.Fonts;
    if (atlas->Fonts.Size >= 2) return atlas->Fonts[1];
    return atlas->Fonts.Size > 0 ? atlas->Fonts[0] : nullptr;
}

bool process_event(ImGuiContext* ctx, const SDL_Event& event) {
    if (ctx == nullptr) return false;
    ImGuiIO& io = ctx->IO;
    InputState& st = state_of(ctx);
    const bool keyboard = io.WantCaptureKeyboard || io.WantTextInput;

    switch (event.type) {
        case SDL_MOUSEMOTION: {
            const ImVec2 p(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            feed_mouse(io, st, {MouseEvent::Kind::Move, 0, p});
            if (any(st.owned)) return true;
            if (any(st.unowned)) return false;  // a drag that began outside the GUI stays outside
            return gui_holds_mouse(ctx) || window_at(ctx, p);
        }
        case SDL_MOUSEBUTTONDOWN: {
            const ImVec2 p(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            int b = button_index(event.button.button);
            if (b < 0) return false;
            // A click goes to what is under the pointer when it goes down, and only there; the
            // later presses of a double click go where its first went, though the first closed
            // the window it was on (a card picked in the hangar) or opened one.
            const bool again = event.button.clicks >= 2;
            const bool consumed = again ? st.last_owned[b] : gui_holds_mouse(ctx) || window_at(ctx, p);
            st.owned[b] = consumed;
            st.unowned[b] = !consumed;
            st.last_owned[b] = consumed;
            st.hidden[b] = again && !consumed;
            if (!st.hidden[b]) feed_mouse(io, st, {MouseEvent::Kind::Down, b, p});
            return consumed;
        }
        case SDL_MOUSEBUTTONUP: {
            const ImVec2 p(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
            int b = button_index(event.button.button);
            if (b < 0) return false;
            if (!st.hidden[b]) feed_mouse(io, st, {MouseEvent::Kind::Up, b, p});
            bool consumed = st.owned[b] || (!st.unowned[b] && window_at(ctx, p));
            st.owned[b] = false;
            st.unowned[b] = false;
            st.hidden[b] = false;
            return consumed;
        }
        case SDL_MOUSEWHEEL: {
            float sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            io.MouseWheelH += sign * event.wheel.preciseX;
            io.MouseWheel += sign * event.wheel.preciseY;
            if (any(st.unowned)) return false;
            return any(st.owned) || gui_holds_mouse(ctx) || window_at(ctx, io.MousePos);
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            set_modifiers(io, event.key.keysym.mod);
            int sc = event.key.keysym.scancode;
            if (sc < 0 || sc >= kKeyCount) return keyboard;
            if (event.type == SDL_KEYDOWN) {
                // As for the mouse: a release no new frame saw leaves the key counted as held.
                if (!io.KeysDown[sc] && io.KeysDownDuration[sc] >= 0) io.KeysDownDuration[sc] = -1;
                io.KeysDown[sc] = true;
                st.keys_pressed.set(sc);
                st.keys_release.reset(sc);
            } else if (st.keys_pressed.test(sc)) {
                st.keys_release.set(sc);
            } else {
                io.KeysDown[sc] = false;
            }
            return keyboard;
        }
        case SDL_TEXTINPUT:
            io.AddInputCharactersUTF8(event.text.text);
            return keyboard;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: io.AddFocusEvent(true); break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    io.AddFocusEvent(false);  // releases every key
                    st.keys_pressed.reset();
                    st.keys_release.reset();
                    break;
                case SDL_WINDOWEVENT_LEAVE:
                    if (!any(st.owned)) feed_mouse(io, st, {MouseEvent::Kind::Move, 0, ImVec2(-FLT_MAX, -FLT_MAX)});
                    break;
                default: break;
            }
            return false;
        default: return false;
    }
}

bool wants_keyboard(ImGuiContext* ctx) { return ctx != nullptr && ctx->IO.WantTextInput; }

void drop_keyboard_focus(ImGuiContext* ctx) {
    if (ctx == nullptr) return;
    CurrentContext scope(ctx);
    ImGui::SetWindowFocus(nullptr);
    ImGui::ClearActiveID();
    // Keys that follow in this batch of events must not count as the GUI's.
    ctx->IO.WantCaptureKeyboard = false;
    ctx->IO.WantTextInput = false;
}

void new_frame(ImGuiContext* ctx, SDL_Window* window, float dt, int width, int height, int drawable_width, int drawable_height) {
    ImGui::SetCurrentContext(ctx);
    ImGuiIO& io = ctx->IO;
    InputState& st = state_of(ctx);
    int w = width, h = height, dw = drawable_width < 0 ? width : drawable_width, dh = drawable_height < 0 ? height : drawable_height;
    if (window != nullptr) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &dw, &dh);
    }
    io.DisplaySize = ImVec2(static_cast<float>(std::max(w, 0)), static_cast<float>(std::max(h, 0)));
    if (w > 0 && h > 0 && dw > 0 && dh > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(dw) / static_cast<float>(w),
                                            static_cast<float>(dh) / static_cast<float>(h));
    io.DeltaTime = std::isfinite(dt) ? std::max(dt, 1e-4f) : 1e-4f;
    update_cursor(ctx, st);
    // What the last frame could not take: its next press and what followed it.
    std::vector<MouseEvent> later;
    later.swap(st.later);
    for (const MouseEvent& e : later) feed_mouse(io, st, e);

    ImGui::NewFrame();

    // The frame has seen the presses: releases held back until now take effect next frame.
    for (int b = 0; b < kButtonCount; ++b) {
        if (st.buttons_release[b]) io.MouseDown[b] = false;
        st.buttons_pressed[b] = false;
        st.buttons_release[b] = false;
    }
    for (int k = 0; k < kKeyCount; ++k)
        if (st.keys_release.test(k)) io.KeysDown[k] = false;
    st.keys_pressed.reset();
    st.keys_release.reset();
}

// ---------------------------------------------------------------------------------------------
// Painter

namespace {

constexpr const char* kVertexShader = R"(#version 450 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 0) uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_pos, 0.0, 1.0);
}
)";

constexpr const char* kFragmentShader = R"(#version 450 core
layout(binding = 0) uniform sampler2D u_texture;
in vec2 v_uv;
in vec4 v_color;
layout(location = 0) out vec4 o_color;
void main() {
    o_color = v_color * texture(u_texture, v_uv);
}
)";

std::expected<GLuint, std::string> compile(GLenum kind, const char* source, const char* what) {
    GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &source, nullptr);
    glCompileShader(sh);
    GLint ok = GL_FALSE;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return sh;
    GLint len = 0;
    glGetShaderiv(sh, GL_INFO_LOG_LENGTH, &len);
    std::string text(static_cast<std::size_t>(std::max(len, 1)), '\0');
    glGetShaderInfoLog(sh, len, nullptr, text.data());
    glDeleteShader(sh);
    return std::unexpected(fmt::format("GUI {} shader: {}", what, text.c_str()));
}

}  // namespace

std::expected<Painter, std::string> Painter::create() {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    if (ctx == nullptr) return std::unexpected(std::string("GUI painter: no GUI context"));
    if (epoxy_gl_version() < 45) return std::unexpected(std::string("GUI painter: OpenGL 4.5 is needed"));

    Painter p;
    p.atlas_ = ctx->IO.Fonts;
    auto vs = compile(GL_VERTEX_SHADER, kVertexShader, "vertex");
    if (!vs) return std::unexpected(vs.error());
    auto fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, "fragment");
    if (!fs) {
        glDeleteShader(*vs);
        return std::unexpected(fs.error());
    }
    p.program_ = glCreateProgram();
    glAttachShader(p.program_, *vs);
    glAttachShader(p.program_, *fs);
    glLinkProgram(p.program_);
    glDetachShader(p.program_, *vs);
    glDetachShader(p.program_, *fs);
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(p.program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint len = 0;
        glGetProgramiv(p.program_, GL_INFO_LOG_LENGTH, &len);
        std::string text(static_cast<std::size_t>(std::max(len, 1)), '\0');
        glGetProgramInfoLog(p.program_, len, nullptr, text.data());
        return std::unexpected(fmt::format("GUI program link: {}", text.c_str()));
    }

    glCreateBuffers(1, &p.vbo_);
    glCreateBuffers(1, &p.ebo_);
    glCreateVertexArrays(1, &p.vao_);
    glVertexArrayVertexBuffer(p.vao_, 0, p.vbo_, 0, sizeof(ImDrawVert));
    glVertexArrayElementBuffer(p.vao_, p.ebo_);
    glEnableVertexArrayAttrib(p.vao_, 0);
    glEnableVertexArrayAttrib(p.vao_, 1);
    glEnableVertexArrayAttrib(p.vao_, 2);
    glVertexArrayAttribFormat(p.vao_, 0, 2, GL_FLOAT, GL_FALSE, offsetof(ImDrawVert, pos));
    glVertexArrayAttribFormat(p.vao_, 1, 2, GL_FLOAT, GL_FALSE, offsetof(ImDrawVert, uv));
    glVertexArrayAttribFormat(p.vao_, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ImDrawVert, col));
    glVertexArrayAttribBinding(p.vao_, 0, 0);
    glVertexArrayAttribBinding(p.vao_, 1, 0);
    glVertexArrayAttribBinding(p.vao_, 2, 0);

    p.upload_fonts();
    ctx->IO.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    ctx->IO.BackendRendererName = "verozeraz-gl45";
    return p;
}

Painter::Painter(Painter&& o) noexcept
    : atlas_(std::exchange(o.atlas_, nullptr)),
      program_(std::exchange(o.program_, 0)),
      vao_(std::exchange(o.vao_, 0)),
      vbo_(std::exchange(o.vbo_, 0)),
      ebo_(std::exchange(o.ebo_, 0)),
      font_texture_(std::exchange(o.font_texture_, 0)) {}

Painter& Painter::operator=(Painter&& o) noexcept {
    if (this != &o) {
        release();
        atlas_ = std::exchange(o.atlas_, nullptr);
        program_ = std::exchange(o.program_, 0);
        vao_ = std::exchange(o.vao_, 0);
        vbo_ = std::exchange(o.vbo_, 0);
        ebo_ = std::exchange(o.ebo_, 0);
        font_texture_ = std::exchange(o.font_texture_, 0);
    }
    return *this;
}

Painter::~Painter() { release(); }

void Painter::release() noexcept {
    if (program_ != 0) glDeleteProgram(program_);
    if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (ebo_ != 0) glDeleteBuffers(1, &ebo_);
    if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
    program_ = vao_ = vbo_ = ebo_ = font_texture_ = 0;
}

void Painter::upload_fonts() {
    if (atlas_ == nullptr) return;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas_->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (font_texture_ != 0) glDeleteTextures(1, &font_texture_);
    font_texture_ = 0;
    if (pixels == nullptr || w <= 0 || h <= 0) return;
    glCreateTextures(GL_TEXTURE_2D, 1, &font_texture_);
    glTextureStorage2D(font_texture_, 1, GL_RGBA8, w, h);
    glTextureParameteri(font_texture_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(font_texture_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(font_texture_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(font_texture_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Client memory, tightly packed, whatever the rest of the program left bound.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage2D(font_texture_, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    atlas_->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_)));
    // The texture holds the glyphs now; the atlas's own pictures of them (one byte and four bytes
    // a pixel) would only sit in memory. Its fonts and glyph tables stay, and a later upload
    // has the atlas draw the pictures again from them.
    atlas_->ClearTexData();
}

void Painter::rebuild_fonts() { upload_fonts(); }

void Painter::setup_state(int fb_width, int fb_height, const ImDrawData* data) {
    glViewport(0, 0, fb_width, fb_height);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_PRIMITIVE_RESTART);
    glDisable(GL_RASTERIZER_DISCARD);
    glEnable(GL_SCISSOR_TEST);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const float l = data->DisplayPos.x;
    const float r = data->DisplayPos.x + data->DisplaySize.x;
    const float t = data->DisplayPos.y;
    const float b = data->DisplayPos.y + data->DisplaySize.y;
    // Column-major orthographic projection, GUI top at the window's top.
    float m[16] = {
        2.0f / (r - l),    0.0f,              0.0f,  0.0f,
        0.0f,              2.0f / (t - b),    0.0f,  0.0f,
        0.0f,              0.0f,              -1.0f, 0.0f,
        (r + l) / (l - r), (t + b) / (b - t), 0.0f,  1.0f,
    };
    // With an upper-left clip origin GL turns clip-space y upside down; undo it so the GUI
    // lands the same way up whatever the renderer chose.
    GLint origin = GL_LOWER_LEFT;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    if (origin == GL_UPPER_LEFT) {
        m[5] = -m[5];
        m[13] = -m[13];
    }
    glUseProgram(program_);
    glProgramUniformMatrix4fv(program_, 0, 1, GL_FALSE, m);
    glBindVertexArray(vao_);
    glBindSampler(0, 0);
}

void Painter::draw(ImDrawData* data, int fb_width, int fb_height) {
    if (data == nullptr || program_ == 0 || fb_width <= 0 || fb_height <= 0) return;
    if (data->CmdListsCount <= 0 || data->TotalVtxCount <= 0 || data->TotalIdxCount <= 0) return;
    if (data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f) return;

    // One upload per frame; each list then draws at its base vertex and index offset.
    glNamedBufferData(vbo_, static_cast<GLsizeiptr>(data->TotalVtxCount) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                      nullptr, GL_STREAM_DRAW);
    glNamedBufferData(ebo_, static_cast<GLsizeiptr>(data->TotalIdxCount) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                      nullptr, GL_STREAM_DRAW);
    {
        GLintptr vo = 0, io = 0;
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* cl = data->CmdLists[n];
            GLsizeiptr vs = static_cast<GLsizeiptr>(cl->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert));
            GLsizeiptr is = static_cast<GLsizeiptr>(cl->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx));
            if (vs > 0) glNamedBufferSubData(vbo_, vo, vs, cl->VtxBuffer.Data);
            if (is > 0) glNamedBufferSubData(ebo_, io, is, cl->IdxBuffer.Data);
            vo += vs;
            io += is;
        }
    }

    // ImGui's colours are display values: write them as they are, also into sRGB targets.
    const bool srgb = glIsEnabled(GL_FRAMEBUFFER_SRGB) == GL_TRUE;
    if (srgb) glDisable(GL_FRAMEBUFFER_SRGB);
    setup_state(fb_width, fb_height, data);

    const ImVec2 off = data->DisplayPos;
    const ImVec2 scale(static_cast<float>(fb_width) / data->DisplaySize.x,
                       static_cast<float>(fb_height) / data->DisplaySize.y);
    const GLenum index_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    GLint vtx_base = 0;
    std::size_t idx_base = 0;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* cl = data->CmdLists[n];
        for (const ImDrawCmd& cmd : cl->CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                if (cmd.UserCallback == ImDrawCallback_ResetRenderState) setup_state(fb_width, fb_height, data);
                else cmd.UserCallback(cl, &cmd);
                continue;
            }
            if (cmd.ElemCount == 0) continue;
            float x0 = std::max((cmd.ClipRect.x - off.x) * scale.x, 0.0f);
            float y0 = std::max((cmd.ClipRect.y - off.y) * scale.y, 0.0f);
            float x1 = std::min((cmd.ClipRect.z - off.x) * scale.x, static_cast<float>(fb_width));
            float y1 = std::min((cmd.ClipRect.w - off.y) * scale.y, static_cast<float>(fb_height));
            if (x1 <= x0 || y1 <= y0) continue;
            // Scissor boxes count rows from the bottom, whatever the clip origin.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fb_height) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            glBindTextureUnit(0, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
            glDrawElementsBaseVertex(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), index_type,
                reinterpret_cast<const void*>((idx_base + cmd.IdxOffset) * sizeof(ImDrawIdx)),
                vtx_base + static_cast<GLint>(cmd.VtxOffset));
        }
        vtx_base += cl->VtxBuffer.Size;
        idx_base += static_cast<std::size_t>(cl->IdxBuffer.Size);
    }

    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindTextureUnit(0, 0);
    if (srgb) glEnable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace vz::gui
