// The menu object driven by synthetic SDL events: opening, keyboard, pad and mouse
// navigation, steps and activations, pages and the breadcrumb, capture mode, scrolling and
// the markup of the rows.
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "menu_fixture.h"

namespace {

using namespace menu_events;
namespace fs = std::filesystem;

// counting_page builds pages whose rows record each activation in counts.activations, per row
// index.
class menu_object : public menu_window {
protected:
    counting_page counts;
    // open replaces any pages already open, so a test may call this again to start over.
    void open_rows(int n) { menu->open(counts.make(n, "Root")); }
};

TEST_F(menu_object, inactive_menu_takes_no_events_and_draws_nothing) {
    EXPECT_FALSE(menu->active);
    // While the menu is closed, send returns false for keys, mouse, pad and wheel alike, so each
    // event goes on to the host.
    for (const SDL_Event& e : {key(41), key(40), mouse_button(1, true), pad_button(0), wheel(1)})
        EXPECT_FALSE(send(e));
    SDL_SetRenderDrawColor(renderer, 10, 20, 30, 255);
    SDL_RenderClear(renderer);
    menu->draw();
    SDL_Surface* s = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(s, nullptr);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_ReadSurfacePixel(s, width / 2, height / 2, &r, &g, &b, &a);
    SDL_DestroySurface(s);
    // The centre keeps the clear colour, so draw painted nothing there.
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(menu_object, open_selects_the_first_enabled_row) {
    struct {
        std::vector<bool> disabled;
        int want;
    } cases[] = {{{false, false}, 0}, {{true, true, false, true}, 2}, {{true, true}, 0}, {{}, 0}};
    for (const auto& c : cases) {
        menu_page p;
        for (bool d : c.disabled) p.items.push_back(menu_item{"x", "", {}, {}, {}, d});
        menu->open(p);
        EXPECT_TRUE(menu->active);
        EXPECT_EQ(menu->selected, c.want);
        EXPECT_EQ(menu->pages.size(), 1u);
        // open shows the document and close hides it and empties pages.
        EXPECT_TRUE(menu->ui->document->is_visible());
        menu->close();
        EXPECT_FALSE(menu->active);
        EXPECT_TRUE(menu->pages.empty());
        EXPECT_FALSE(menu->ui->document->is_visible());
    }
}

TEST_F(menu_object, keyboard_moves_wrap_steps_activates_and_goes_back) {
    open_rows(3);
    int stepped = 0;
    // With a step and no activation, row 1 is a pure stepper, so the activation keys step it
    // instead.
    menu->pages.back().items[1].step = [&](int d) { stepped += d; };
    menu->pages.back().items[1].activate = nullptr;
    struct {
        SDL_Event e;
        int selected;
    } moves[] = {
        {key(82), 2},       // Up from the first row wraps to the last
        {key(81), 0},       // Down from the last wraps to the first
        {key(81, true), 1}, // held arrows repeat
        {key(79), 1},       // Right steps +1
        {key(80, true), 1}, // a held Left steps -1
        {key(4), 1},        // any other key: nothing
        {key(81, false, false), 1},
    };
    // Every key event is consumed, even those that change nothing. The selection starts at row 0.
    for (const auto& m : moves) {
        EXPECT_TRUE(send(m.e));
        EXPECT_EQ(menu->selected, m.selected);
    }
    EXPECT_EQ(stepped, 0) << "+1 then -1";
    // Each of these three keys steps row 1 by +1, while the repeated key on the next line adds
    // nothing, so stepped ends at 3 and no row counts an activation.
    for (int k : {40, 44, 88}) send(key(k));
    send(key(40, true)); // a repeat does not activate
    EXPECT_EQ(counts.activations, (std::vector<int>{0, 0, 0}))
        << "row 1 has a step: Enter steps it";
    EXPECT_EQ(stepped, 3);
    // Row 2 has an activation and no step, so the next key activates it once.
    menu->move(1);
    send(key(40));
    EXPECT_EQ(counts.activations[2], 1);
    send(key(41, true));
    EXPECT_TRUE(menu->active) << "a repeated Escape does nothing";
    send(key(42));
    EXPECT_FALSE(menu->active) << "Backspace goes back, closing at the root";
}

TEST_F(menu_object, events_it_does_not_use_reach_the_host) {
    open_rows(2);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    SDL_Event win{};
    win.type = SDL_EVENT_WINDOW_RESIZED;
    SDL_Event added{};
    added.type = SDL_EVENT_GAMEPAD_ADDED;
    SDL_Event text{};
    text.type = SDL_EVENT_TEXT_INPUT;
    // Quit, resize, pad-added and text-input events pass through to the host even while the menu
    // is open.
    for (const SDL_Event& e : {quit, win, added, text}) EXPECT_FALSE(send(e));
    for (const SDL_Event& e :
         {key(58), key(58, false, false), pad_button(7, false), mouse_button(2, true)})
        EXPECT_TRUE(send(e));
}

TEST_F(menu_object, a_single_row_stays_selected) {
    open_rows(1);
    // With one row, wrapping in either direction lands back on row 0.
    for (int k : {81, 82}) {
        send(key(k));
        EXPECT_EQ(menu->selected, 0);
    }
}

TEST_F(menu_object, moves_skip_disabled_rows) {
    menu_page p = counts.make(4);
    p.items[1].disabled = true;
    p.items[3].disabled = true;
    menu->open(p);
    // With rows 1 and 3 disabled, Down goes 0 to 2, then wraps to 0, and Up from 0 wraps to 2.
    send(key(81));
    EXPECT_EQ(menu->selected, 2);
    send(key(81));
    EXPECT_EQ(menu->selected, 0);
    send(key(82));
    EXPECT_EQ(menu->selected, 2);
    menu->select(3);
    EXPECT_EQ(menu->selected, 2) << "a disabled row cannot be selected";
    // Indices out of range are ignored like disabled rows, and the selection is kept.
    for (int bad : {-1, 4, 1000}) menu->select(bad);
    EXPECT_EQ(menu->selected, 2);
}

TEST_F(menu_object, pad_buttons_and_the_stick) {
    open_rows(4);
    int stepped = 0;
    menu->pages.back().items[0].step = [&](int d) { stepped += d; };
    menu->pages.back().items[0].activate = nullptr;
    // Per the checks, button 12 moves down and 11 up. Then 14 steps +1 twice and 13 steps -1, so
    // stepped is 1.
    send(pad_button(12));
    EXPECT_EQ(menu->selected, 1);
    send(pad_button(11));
    EXPECT_EQ(menu->selected, 0);
    send(pad_button(14));
    send(pad_button(14));
    send(pad_button(13));
    EXPECT_EQ(stepped, 1);
    send(pad_button(0));
    EXPECT_EQ(stepped, 2) << "A on a stepper steps it";
    send(pad_button(9)); // any other button: nothing
    EXPECT_EQ(menu->selected, 0);
    // The stick acts once per push; exactly -16000 counts as centred.
    struct {
        // Traced from row 0: vertical axis 1 at -20000 wraps up to row 3. At -30000 it is the same
        // push, so nothing happens. -16000 counts as centred, so -16001 moves again, to row 2.
        // Going straight to 20000 reverses the push and moves down to 3. Horizontal axis 0 at
        // 16001 leaves stepped at 2, since row 3 has no step, and axis 2 does nothing.
        int axis, value, selected, stepped;
    } stick[] = {
        {1, -20000, 3, 2}, {1, -30000, 3, 2}, {1, -16000, 3, 2},
        {1, -16001, 2, 2}, {1, 20000, 3, 2},  {1, 0, 3, 2},
        {0, 16001, 3, 2},  {0, 0, 3, 2},      {2, 30000, 3, 2},
    };
    for (const auto& s : stick) {
        EXPECT_TRUE(send(pad_axis(s.axis, s.value)));
        EXPECT_EQ(menu->selected, s.selected) << s.axis << " " << s.value;
    }
    menu->select(0);
    // On the stepper row, a right push steps once, a stronger push is the same push, and a push
    // the other way steps back at once.
    send(pad_axis(0, 20000));
    send(pad_axis(0, 25000));
    EXPECT_EQ(stepped, 3) << "held right steps once";
    send(pad_axis(0, -20000));
    EXPECT_EQ(stepped, 2) << "pushed the other way steps back";
    menu->push_page(counts.make(2));
    send(pad_button(1));
    EXPECT_EQ(menu->pages.size(), 1u) << "B goes back";
    // Each of these buttons closes the whole menu, not only the top page.
    for (int b : {4, 5, 6}) {
        open_rows(2);
        send(pad_button(b));
        EXPECT_FALSE(menu->active) << "button " << b << " closes";
    }
}

TEST_F(menu_object, pages_breadcrumb_and_selection_after_back) {
    menu->open(counts.make(3, "Root"));
    // The breadcrumb leaves out the root title and joins the titles of the pages above it with "
    // /  ".
    EXPECT_EQ(text_of("crumb"), "");
    menu->select(2);
    menu->push_page(counts.make(4, "Controls"));
    EXPECT_EQ(text_of("crumb"), "Controls");
    menu->select(3);
    menu->push_page(counts.make(2, "Player 2"));
    menu->push_page(counts.make(2, "Player 2 keyboard"));
    EXPECT_EQ(text_of("crumb"), "Controls  /  Player 2  /  Player 2 keyboard");
    // A pushed page starts at row 0. Each page's selection is saved when a page is pushed over it
    // and restored by back.
    EXPECT_EQ(menu->selected, 0);
    menu->back();
    menu->back();
    EXPECT_EQ(menu->selected, 3);
    EXPECT_EQ(text_of("crumb"), "Controls");
    // Escape acts as back, so the root gets its saved row 2 again.
    send(key(41));
    EXPECT_EQ(menu->selected, 2);
    EXPECT_EQ(menu->pages.size(), 1u);
    menu->open(counts.make(2));
    EXPECT_TRUE(menu->saved_selection.empty()) << "open starts afresh";
}

TEST_F(menu_object, rows_markup_escapes_text_and_frames_steppers) {
    menu_page p;
    p.note = "page <note>";
    p.items.push_back(menu_item{"A < B & C", "", {}, {}, [] {}, false});
    p.items.push_back(menu_item{"Disabled", "", {}, {}, {}, true});
    p.items.push_back(
        menu_item{"Value only", "h", [] { return std::string("v&"); }, {}, {}, false});
    p.items.push_back(
        menu_item{"Stepper", "h", [] { return std::string("4x"); }, [](int) {}, {}, false});
    p.items.push_back(menu_item{"Step, no value", "h", {}, [](int) {}, {}, false});
    menu->open(p);
    menu->select(3);
    ui::element* r0 = by_id("r0");
    ASSERT_NE(r0, nullptr);
    EXPECT_EQ(r0->inner_text(), "A < B & C");
    // A disabled row gets the extra class info.
    EXPECT_EQ(r0->classes(), (std::vector<std::string>{"row"}));
    EXPECT_EQ(by_id("r1")->classes(), (std::vector<std::string>{"row", "info"}));
    // A value without a step shows label and value text with no arrows, and the & shows as text.
    EXPECT_EQ(by_id("r2")->inner_text(), "Value onlyv&");
    ui::element* r3 = by_id("r3");
    EXPECT_TRUE(r3->is_class_set("selected"));
    ASSERT_EQ(r3->children().size(), 2u);
    EXPECT_TRUE(r3->children()[0]->is_class_set("label"));
    ui::element* value = r3->children()[1].get();
    EXPECT_TRUE(value->is_class_set("value"));
    ASSERT_EQ(value->children().size(), 3u);
    EXPECT_TRUE(value->children()[0]->is_class_set("arrow"));
    // The stepper's value is framed by arrow children with two no-break spaces on each side.
    EXPECT_EQ(value->inner_text(), "<\u00a0\u00a04x\u00a0\u00a0>");
    EXPECT_EQ(by_id("r4")->children().size(), 1u) << "no value span without a value";
    // The note: help of the selected row, else the page's note.
    EXPECT_EQ(text_of("note"), "h");
    menu->select(0);
    // Row 0's help is empty, so the note falls back to the page note, shown as plain text.
    EXPECT_EQ(text_of("note"), "page <note>");
    EXPECT_FALSE(by_id("r3")->is_class_set("selected"));
    EXPECT_TRUE(by_id("r0")->is_class_set("selected"));
}

TEST_F(menu_object, scrolling_keeps_the_selected_row_in_view) {
    open_rows(40);
    ui::element* rows = by_id("rows");
    // Up from row 0 wraps to row 39. The rows box then scrolls just far enough for the last row's
    // bottom edge to meet the view's bottom.
    send(key(82)); // to the last row
    // Layout is updated before reading offsets so they reflect the rebuilt rows.
    menu->ui->document->update_layout();
    ui::element* last = by_id("r39");
    const float view = rows->client_height();
    ASSERT_GT(rows->scroll_height(), view);
    EXPECT_FLOAT_EQ(rows->scroll_top(), last->offset_top() + last->offset_height() - view);
    send(key(81)); // wraps to the first
    EXPECT_FLOAT_EQ(rows->scroll_top(), 0);
    // Twenty wheel steps down move the selection from row 0 to row 20, and the scroll keeps its
    // bottom edge within the view, to 0.01 of a pixel.
    for (int i = 0; i < 20; i++) send(wheel(-1));
    ui::element* r20 = by_id("r20");
    EXPECT_GE(r20->offset_top() + r20->offset_height(), rows->scroll_top());
    EXPECT_LE(r20->offset_top() + r20->offset_height(), rows->scroll_top() + view + 0.01f);
    EXPECT_EQ(menu->selected, 20);
}

TEST_F(menu_object, mouse_hover_click_wheel_and_right_button) {
    menu_page p = counts.make(4);
    int stepped = 0;
    p.items[1].activate = nullptr;
    p.items[1].value_text = [] { return std::string("v"); };
    p.items[1].step = [&](int d) { stepped += d; };
    p.items[2].disabled = true;
    menu->open(p);
    auto at = [&](int row) {
        const SDL_FPoint c = row_centre(row);
        return mouse_motion(c.x, c.y);
    };
    // Hovering selects a row, and a press then release activates it once.
    EXPECT_TRUE(send(at(3)));
    EXPECT_EQ(menu->selected, 3);
    send(mouse_button(1, true));
    send(mouse_button(1, false));
    EXPECT_EQ(counts.activations[3], 1);
    send(at(1));
    send(mouse_button(1, true));
    send(mouse_button(1, false));
    EXPECT_EQ(stepped, 1) << "a click on a stepper steps it +1";
    EXPECT_EQ(menu->selected, 1);
    send(at(2));
    send(mouse_button(1, true));
    send(mouse_button(1, false));
    EXPECT_EQ(menu->selected, 1) << "an info row ignores the pointer";
    struct {
        float y;
        int selected;
    } wheels[] = {{1, 0}, {0, 0}, {-2.5f, 1}, {std::numeric_limits<float>::quiet_NaN(), 3}};
    for (const auto& w : wheels) {
        EXPECT_TRUE(send(wheel(w.y)));
        EXPECT_EQ(menu->selected, w.selected) << w.y;
    }
    // The right button goes back, so on the root page it closes the menu.
    send(mouse_button(3, true));
    EXPECT_FALSE(menu->active) << "the right button goes back, closing at the root";
    // Far-off coordinates are harmless.
    menu->open(counts.make(2));
    EXPECT_TRUE(send(mouse_motion(1e30f, -1e30f)));
    EXPECT_TRUE(send(mouse_motion(std::numeric_limits<float>::quiet_NaN(), 0)));
}

TEST_F(menu_object, rows_whose_ids_are_not_row_indices_are_ignored) {
    open_rows(2);
    // Replaces the rows with ids that are out of range (r7), not numeric (rx), empty after the r,
    // or followed by trailing characters (r1z).
    by_id("rows")->set_inner_rml("<div class=\"row\" id=\"r7\" style=\"height: 50px\">a</div>"
                                 "<div class=\"row\" id=\"rx\" style=\"height: 50px\">b</div>"
                                 "<div class=\"row\" id=\"r\" style=\"height: 50px\">c</div>"
                                 "<div class=\"row\" id=\"r1z\" style=\"height: 50px\">d</div>");
    for (int i = 0; i < 4; i++) {
        menu->ui->document->update_layout();
        ui::element* row = by_id("rows")->children()[size_t(i)].get();
        // Hovering and clicking each bogus row changes neither the selection nor any activation
        // count.
        send(mouse_motion(row->box().x + 5, row->box().y + 5));
        send(mouse_button(1, true));
        send(mouse_button(1, false));
    }
    EXPECT_EQ(menu->selected, 0);
    EXPECT_EQ(counts.activations, (std::vector<int>{0, 0}));
}

TEST_F(menu_object, actions_that_change_pages_run_safely) {
    menu->open(counts.make(2, "Root"));
    // A row whose activation replaces the page holding it, and one that closes the menu.
    menu->pages.back().items[0].activate = [&] {
        menu->push_page(counts.make(3, "Next"));
        menu->back();
        menu->push_page(counts.make(5, "Other"));
    };
    // Row 1 closes the menu from inside its step, which a click on a stepper runs.
    menu->pages.back().items[1].step = [&](int) { menu->close(); };
    menu->pages.back().items[1].activate = nullptr;
    send(key(40));
    EXPECT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(menu->pages.back().title, "Other");
    EXPECT_EQ(text_of("crumb"), "Other");
    menu->back();
    menu->select(1);
    const SDL_FPoint c = row_centre(1);
    send(mouse_motion(c.x, c.y));
    send(mouse_button(1, true));
    send(mouse_button(1, false));
    EXPECT_FALSE(menu->active);
}

TEST_F(menu_object, capture_mode_hands_events_to_the_handler) {
    open_rows(3);
    menu->push_page(counts.make(3, "Keys"));
    std::vector<Uint32> given;
    bool finish = false;
    auto start = [&] {
        // The prompt text shows literally in the note, and the note's first child carries the key
        // class.
        menu->show_prompt("Press a key for <Guard>", [&](const SDL_Event& e) {
            given.push_back(e.type);
            return finish;
        });
    };
    start();
    EXPECT_EQ(text_of("note"), "Press a key for <Guard>");
    ASSERT_FALSE(by_id("note")->children().empty());
    EXPECT_TRUE(by_id("note")->children()[0]->is_class_set("key"));
    // The handler gets only key presses without repeat, pad button presses and axis motion.
    // Repeats, the false-flag forms, mouse buttons and the wheel are consumed without reaching it.
    for (const SDL_Event& e :
         {key(42), key(40, true), key(42, false, false), pad_button(0), pad_button(0, false),
          pad_axis(5, 30000), mouse_button(1, true), mouse_button(3, true), wheel(1), key(81)})
        EXPECT_TRUE(send(e));
    EXPECT_EQ(given, (std::vector<Uint32>{SDL_EVENT_KEY_DOWN, SDL_EVENT_GAMEPAD_BUTTON_DOWN,
                                          SDL_EVENT_GAMEPAD_AXIS_MOTION, SDL_EVENT_KEY_DOWN}));
    EXPECT_EQ(menu->selected, 0) << "browsing keys do not move during a capture";
    EXPECT_EQ(menu->pages.size(), 2u) << "the right button does not go back during a capture";
    // Escape cancels the capture only; a second Escape goes back.
    send(key(41));
    EXPECT_FALSE(menu->capture);
    EXPECT_EQ(menu->pages.size(), 2u);
    EXPECT_EQ(text_of("note"), "Help 0");
    send(key(41));
    EXPECT_EQ(menu->pages.size(), 1u);
    // The handler's true ends the capture and rebuilds.
    start();
    finish = true;
    // The handler returned true, so the capture ends and the note is rebuilt.
    send(key(20));
    EXPECT_FALSE(menu->capture);
    EXPECT_EQ(text_of("note"), "Help 0");
    // Back and close cancel a capture.
    start();
    // back and close each end a running capture.
    menu->back();
    EXPECT_FALSE(menu->capture);
    open_rows(1);
    start();
    menu->close();
    EXPECT_FALSE(menu->capture);
}

TEST_F(menu_object, draw_restores_the_renderers_presentation_and_colour) {
    // Sets a logical presentation, colour and blend mode that draw must hand back unchanged.
    SDL_SetRenderLogicalPresentation(renderer, 496, 384, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    SDL_SetRenderDrawColor(renderer, 1, 2, 3, 4);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    open_rows(2);
    menu->draw();
    Uint8 c[4] = {};
    SDL_GetRenderDrawColor(renderer, &c[0], &c[1], &c[2], &c[3]);
    EXPECT_EQ((std::array<int, 4>{c[0], c[1], c[2], c[3]}), (std::array<int, 4>{1, 2, 3, 4}));
    SDL_BlendMode blend{};
    SDL_GetRenderDrawBlendMode(renderer, &blend);
    EXPECT_EQ(blend, SDL_BLENDMODE_NONE);
    int w = 0, h = 0;
    SDL_RendererLogicalPresentation mode{};
    SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode);
    EXPECT_EQ(w, 496);
    EXPECT_EQ(h, 384);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    // The UI context matches the window's pixel size, not the 496x384 logical size, at a density
    // ratio of 1.
    EXPECT_EQ(menu->ui->context->width(), width);
    EXPECT_EQ(menu->ui->context->height(), height);
    EXPECT_FLOAT_EQ(menu->ui->context->density_independent_pixel_ratio(), 1.0f);
}

// Menu documents in a folder of their own, with the project's fonts beside them.
class menu_documents : public menu_window {
protected:
    // dir stays empty until a test sets it, and TearDown removes it only then, after the base
    // teardown.
    fs::path dir;
    counting_page counts;
    menu_page counts_page() { return counts.make(2); }
    void TearDown() override {
        menu_window::TearDown();
        if (!dir.empty()) fs::remove_all(dir);
    }
};

TEST_F(menu_documents, a_document_without_its_required_elements_is_not_loaded) {
    // The process id keeps folders of runs that overlap apart.
    dir = fs::temp_directory_path() / ("menu_docs_" + std::to_string(::getpid()));
    fs::create_directories(dir / "ui");
    // The fonts are linked in from the assets folder, so only the document decides whether loading
    // fails.
    fs::create_directory_symlink(fs::path(assets_folder()) / "fonts", dir / "fonts");
    // A document loads only when it holds all three ids crumb, rows and note, parses, and finds
    // its style sheets.
    const std::string ids = "<div id=\"crumb\"/><div id=\"rows\"/><div id=\"note\"/>";
    struct {
        const char* name;
        std::string markup;
        bool loads;
    } cases[] = {
        {"complete", "<body>" + ids + "</body>", true},
        {"no crumb", "<body><div id=\"rows\"/><div id=\"note\"/></body>", false},
        {"no rows", "<body><div id=\"crumb\"/><div id=\"note\"/></body>", false},
        {"no note", "<body><div id=\"crumb\"/><div id=\"rows\"/></body>", false},
        {"malformed", "<body>" + ids, false},
        {"missing style sheet",
         "<head><link type=\"text/rcss\" href=\"none.rcss\"/></head><body>" + ids + "</body>",
         false},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, before load reads the file.
        std::ofstream(dir / "ui" / "menu.rml") << c.markup;
        host_menu m;
        EXPECT_EQ(m.load(window, renderer, dir.string()), c.loads) << c.name;
        EXPECT_EQ(m.loaded(), c.loads) << c.name;
        m.open(counts_page());
        // A menu that failed to load stays inactive after open.
        EXPECT_EQ(m.active, c.loads) << c.name;
    }
    host_menu none;
    // When the folder is absent, load fails, open does nothing, events go back to the host, and
    // draw returns without effect.
    EXPECT_FALSE(none.load(window, renderer, (dir / "absent").string()));
    none.open(counts_page());
    EXPECT_FALSE(none.active);
    EXPECT_FALSE(none.handle_event(key(41)));
    none.draw();
}

} // namespace

namespace {

TEST(menu_escape, only_markup_characters_are_escaped) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"plain", "plain"},
                 {"a<b>&c", "a&lt;b&gt;&amp;c"},
                 {"&amp;", "&amp;amp;"},
                 {"\"quotes' stay\"", "\"quotes' stay\""},
                 {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}};
    // Only <, > and & are replaced, so an existing entity is escaped again. Quotes and multibyte
    // UTF-8 bytes pass through unchanged.
    for (const auto& c : cases) EXPECT_EQ(escape_rml(c.in), c.out) << c.in;
}

} // namespace
