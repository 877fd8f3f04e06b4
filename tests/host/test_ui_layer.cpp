// The UI layer without a window: markup, style cascade, layout metrics, hit testing and
// bubbling, deferred destruction and scroll clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/ui/ui.h"
#include "host/ui/ui_internal.h"

namespace {

// The trailing slash lets callers append a bare font file name, as load_fonts and the library test
// do.
std::string fonts_dir() { return std::string(GRALBEX_SOURCE_DIR) + "/assets/fonts/"; }

// A library with a context of the given size, no renderer.
struct ui_fixture : ::testing::Test {
    // Each test gets a fresh library and a fresh context, so no fonts, documents or context names
    // carry over between tests.
    ui::library lib;
    ui::context* ctx = nullptr;
    // initialise has to come before create_context; the library test shows that create_context
    // returns null otherwise. The 800 by 600 size is what percentages resolve against, so 10% of
    // the width is 80.
    void SetUp() override {
        ASSERT_TRUE(lib.initialise());
        ctx = lib.create_context("test", 800, 600);
        ASSERT_NE(ctx, nullptr);
    }
    // Shows the document and lays it out, so computed styles, boxes and hit testing are ready as
    // soon as it returns. Malformed markup gives null, which is passed back unchanged.
    ui::document* load(const std::string& markup) {
        ui::document* d = ctx->load_document_from_memory(markup, "");
        if (d) {
            d->show();
            d->update_layout();
        }
        return d;
    }
    // Stops at the first face that fails to load. The loading order fixes the face indices that
    // find_face returns: Medium is 0, SemiBold is 1 and BoldItalic is 2.
    bool load_fonts() {
        for (const char* f : {"BarlowCondensed-Medium.ttf", "BarlowCondensed-SemiBold.ttf",
                              "BarlowCondensed-BoldItalic.ttf"})
            if (!lib.load_font_face(fonts_dir() + f)) return false;
        return true;
    }
};

// Listens to any number of events and logs each one in order; "also" lets a test act inside the
// dispatch while the event is still travelling.
struct recorder : ui::event_listener {
    std::vector<std::pair<std::string, std::string>> seen; // (type, id of the current element)
    std::function<void(ui::event&)> also;
    void process_event(ui::event& e) override {
        // current is the element whose listener is running, which need not be the target. The
        // document records an empty id here.
        seen.emplace_back(e.type, e.current ? e.current->id() : "");
        if (also) also(e);
    }
};

using ui_markup = ui_fixture;

// Named, decimal and hex entities are decoded, &nbsp; becomes U+00A0 and an unknown entity is kept
// as written. The class list "x  y x" collapses to x and y in first-seen order.
TEST_F(ui_markup, elements_attributes_entities_and_comments) {
    ui::document* d =
        load("<?xml version=\"1.0\"?><rml><head><title>T &amp; t</title></head>"
             "<body><!-- a <comment> --><div id='a' class=\"x  y x\">1 &lt; 2 &gt; 0 "
             "&amp;&nbsp;&#65;&#x42;"
             "&unknown;</div><br/><span id=\"s\" title=\"&quot;q&quot;\">z</span></body></rml>");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), "T & t");
    ui::element* a = d->get_element_by_id("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->inner_text(), "1 < 2 > 0 &\u00a0AB&unknown;");
    EXPECT_EQ(a->classes(), (std::vector<std::string>{"x", "y"}));
    ui::element* s = d->get_element_by_id("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s->attribute("title"), "\"q\"");
    EXPECT_EQ(s->parent()->tag(), "body");
    EXPECT_EQ(d->get_element_by_id("missing"), nullptr);
}

// The cases in turn: an unclosed element, a mismatched close, an unquoted attribute, an
// unterminated quote, an unterminated comment, an empty tag, an unclosed style block, and a rule
// without its opening brace.
TEST_F(ui_markup, malformed_documents_are_refused) {
    for (const char* bad :
         {"<div>", "<div></span>", "<div id=x></div>", "<div id=\"x></div>", "<div><!-- x", "<>",
          "<style>div { color: red; }", "<style>div color: red; }</style>"})
        EXPECT_EQ(ctx->load_document_from_memory(bad, ""), nullptr) << bad;
}

// Entities inside inner markup are decoded too, so the label reads "A <b>". The new ids become
// reachable through the document.
TEST_F(ui_markup, inner_markup_replaces_children_and_reads_ids) {
    ui::document* d = load("<body><div id=\"rows\">old</div></body>");
    ui::element* rows = d->get_element_by_id("rows");
    rows->set_inner_rml(
        "<div class=\"row selected\" id=\"r0\"><span class=\"label\">A &lt;b&gt;</span></div>"
        "<div class=\"row\" id=\"r1\">B</div>");
    ASSERT_EQ(rows->children().size(), 2u);
    EXPECT_EQ(rows->inner_text(), "A <b>B");
    EXPECT_TRUE(d->get_element_by_id("r0")->is_class_set("selected"));
    EXPECT_EQ(d->get_element_by_id("r1")->parent(), rows);
    // Malformed inner markup leaves the element empty.
    rows->set_inner_rml("<div>");
    EXPECT_TRUE(rows->children().empty());
}

// Nesting is bounded (the parser, layout and drawing recurse per level): markup nested
// deeper than the bound is refused with a message, however deep it goes, instead of
// exhausting the stack.
TEST_F(ui_markup, nesting_deeper_than_the_bound_is_refused) {
    // Builds depth opening divs around the text "x", followed by depth closing divs.
    auto nested = [](int depth) {
        std::string m;
        for (int i = 0; i < depth; ++i) m += "<div>";
        m += "x";
        for (int i = 0; i < depth; ++i) m += "</div>";
        return m;
    };
    const struct {
        int depth;
        bool accepted;
    } cases[] = {{255, true}, {256, true}, {257, false}, {200000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        testing::internal::CaptureStderr();
        ui::document* d = ctx->load_document_from_memory(nested(c.depth), "");
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(d != nullptr, c.accepted);
        EXPECT_EQ(said.find("elements nested too deep") != std::string::npos, !c.accepted) << said;
        if (d) {
            d->show();
            d->update_layout();
            // Inner markup has the same bound.
            ui::element* body = d;
            testing::internal::CaptureStderr();
            body->set_inner_rml(nested(100000));
            EXPECT_NE(testing::internal::GetCapturedStderr().find("elements nested too deep"),
                      std::string::npos);
            EXPECT_TRUE(body->children().empty());
        }
    }
}

using ui_cascade = ui_fixture;

TEST_F(ui_cascade, specificity_order_descendants_and_inheritance) {
    ui::document* d = load("<style>"
                           "div { color: #102030; padding: 1px 2px; }"
                           ".row { color: #ff0000; background-color: rgba(1, 2, 3, 4); }"
                           "#r1 { color: #00ff00; }"
                           "div.row { margin-left: 5px; }"
                           ".panel .row { font-size: 20px; line-height: 1.5; }"
                           "/* later rule of the same weight wins */ .row { color: #0000ff; }"
                           "span { font-weight: bold; }"
                           "</style>"
                           "<body><div class=\"panel\" style=\"font-style: italic\"><div "
                           "class=\"row\" id=\"r0\"><span id=\"s\">x</span>"
                           "</div><div class=\"row\" id=\"r1\"></div></div><div class=\"row\" "
                           "id=\"r2\"></div></body>");
    ASSERT_NE(d, nullptr);
    // Reads each element's style as laid out by load.
    auto st = [&](const char* id) { return d->get_element_by_id(id)->computed(); };
    EXPECT_EQ(st("r0").text_colour, (ui::colour{0, 0, 255, 255}));
    EXPECT_EQ(st("r1").text_colour, (ui::colour{0, 255, 0, 255}));
    EXPECT_EQ(st("r0").background, (ui::colour{1, 2, 3, 4}));
    // Box sides are indexed top, right, bottom, left: margin-left lands at index 3, and "padding:
    // 1px 2px" puts 2 at index 1 and 1 at index 2.
    EXPECT_EQ(st("r0").margin[3].value, 5);
    EXPECT_EQ(st("r0").padding[1].value, 2);
    EXPECT_EQ(st("r0").padding[2].value, 1);
    EXPECT_EQ(st("r0").font_size, 20);
    // 16 is the size an element gets when no rule sets one.
    EXPECT_EQ(st("r2").font_size, 16) << "not inside .panel";
    // Inherited: colour, size, style, line height (as a multiple); weight from its own rule.
    EXPECT_EQ(st("s").text_colour, (ui::colour{0, 0, 255, 255}));
    EXPECT_EQ(st("s").font_size, 20);
    EXPECT_TRUE(st("s").italic);
    // A unitless line height is stored negated, as -1.5, to mark it as a multiple. The span
    // therefore inherits the factor rather than a resolved pixel height.
    EXPECT_EQ(st("s").line_height, -1.5f);
    EXPECT_EQ(st("s").font_weight, 700);
}

// set_class only marks the document dirty. The computed colour changes at the next update_layout,
// and the class attribute always reflects the current set.
TEST_F(ui_cascade, classes_restyle_without_a_rebuild) {
    ui::document* d =
        load("<style>.row { color: #111111; } .row.selected { color: #eeeeee; }</style>"
             "<body><div class=\"row\" id=\"r0\">x</div></body>");
    ui::element* r = d->get_element_by_id("r0");
    EXPECT_EQ(r->computed().text_colour.r, 0x11);
    r->set_class("selected", true);
    EXPECT_TRUE(d->is_dirty());
    d->update_layout();
    EXPECT_EQ(r->computed().text_colour.r, 0xee);
    r->set_class("selected", false);
    d->update_layout();
    EXPECT_EQ(r->computed().text_colour.r, 0x11);
    EXPECT_EQ(*r->attribute("class"), "row");
}

// Short hex forms double each digit, so #abc gives 0xaa, 0xbb, 0xcc. The rgba alpha is read as an
// integer from 0 to 255, not as a fraction.
TEST_F(ui_cascade, colour_forms) {
    struct {
        const char* text;
        ui::colour want;
    } cases[] = {
        {"#abc", {0xaa, 0xbb, 0xcc, 255}},    {"#abcd", {0xaa, 0xbb, 0xcc, 0xdd}},
        {"#102030", {0x10, 0x20, 0x30, 255}}, {"#10203040", {0x10, 0x20, 0x30, 0x40}},
        {"rgb(1,2,3)", {1, 2, 3, 255}},       {"rgba(1, 2, 3, 128)", {1, 2, 3, 128}},
        {"transparent", {0, 0, 0, 0}},        {"white", {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        ui::document* d =
            load("<body><div id=\"d\" style=\"background-color: " + std::string(c.text) +
                 "\"></div></body>");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->get_element_by_id("d")->computed().background, c.want) << c.text;
    }
}

using ui_layout = ui_fixture;

// At a ratio of 2, 4dp is 8 and 12dp is 24. For outer: left is 10% of 800 = 80 and width is 50% =
// 400. The box includes the 5px padding on each side, giving w 410 and h 310. rows starts at 20 +
// 5 + 24 + 8. Each row is 30 + 2 + 2 = 34 tall, so four rows give a scroll height of 136.
TEST_F(ui_layout, blocks_sizes_and_offsets) {
    ctx->set_density_independent_pixel_ratio(2.0f);
    ui::document* d = load(
        "<style>"
        "#outer { position: absolute; left: 10%; top: 20px; width: 50%; height: 300px; padding: "
        "5px; }"
        "#rows { position: relative; height: 100px; margin: 4dp 0px; overflow: auto; }"
        ".row { height: 30px; padding: 2px 0px; }"
        "#centred { width: 100px; margin-left: auto; margin-right: auto; height: 10dp; }"
        "#note { position: absolute; right: 10px; bottom: 10px; width: 50px; height: 20px; }"
        "</style>"
        "<body><div id=\"outer\"><div id=\"top\" style=\"height: 12dp\"></div><div id=\"rows\">"
        "<div class=\"row\" id=\"r0\"></div><div class=\"row\" id=\"r1\"></div><div class=\"row\" "
        "id=\"r2\"></div>"
        "<div class=\"row\" id=\"r3\"></div></div><div id=\"centred\"></div><div "
        "id=\"note\"></div></div></body>");
    ASSERT_NE(d, nullptr);
    auto box = [&](const char* id) { return d->get_element_by_id(id)->box(); };
    EXPECT_FLOAT_EQ(box("outer").x, 80);
    EXPECT_FLOAT_EQ(box("outer").y, 20);
    EXPECT_FLOAT_EQ(box("outer").w, 410);
    EXPECT_FLOAT_EQ(box("outer").h, 310);
    EXPECT_FLOAT_EQ(box("top").h, 24) << "dp at ratio 2";
    ui::element* rows = d->get_element_by_id("rows");
    EXPECT_FLOAT_EQ(rows->box().y, 20 + 5 + 24 + 8);
    EXPECT_FLOAT_EQ(rows->client_height(), 100);
    EXPECT_FLOAT_EQ(rows->scroll_height(), 4 * 34);
    // Rows are offset within the scroll content of "rows", their offset parent.
    for (int i = 0; i < 4; i++) {
        ui::element* r = d->get_element_by_id('r' + std::to_string(i));
        EXPECT_EQ(r->offset_parent(), rows);
        EXPECT_FLOAT_EQ(r->offset_top(), 34.0f * float(i));
        EXPECT_FLOAT_EQ(r->offset_height(), 34);
    }
    // The content area of outer starts at 80 + 5 and is 400 wide; the auto margins centre the 100
    // wide box, leaving 150 on each side.
    EXPECT_FLOAT_EQ(box("centred").x, 85 + (400 - 100) / 2.0f);
    EXPECT_FLOAT_EQ(box("centred").y, rows->box().y + 100 + 8);
    // The absolute note is placed against the padding box of outer: its right edge is 10 inside 80
    // + 410, and its bottom edge is 10 inside 20 + 310.
    EXPECT_FLOAT_EQ(box("note").x, 80 + 410 - 10 - 50);
    EXPECT_FLOAT_EQ(box("note").y, 20 + 310 - 10 - 20);
    // A new size relays out percentages.
    ctx->set_dimensions(400, 300);
    d->update_layout();
    // With a 400 wide context, 10% is 40 and the width becomes 200 + 10 padding = 210.
    EXPECT_FLOAT_EQ(box("outer").x, 40);
    EXPECT_FLOAT_EQ(box("outer").w, 210);
}

// The largest scroll top is the content height minus the client height: 80 - 50 = 30. Values above
// that hold at 30, and negative values hold at 0.
TEST_F(ui_layout, scroll_top_is_clamped_to_the_content) {
    ui::document* d = load(
        "<body><div id=\"v\" style=\"height: 50px; overflow: auto\">"
        "<div style=\"height: 80px\"></div></div>"
        "<div id=\"fits\" style=\"height: 50px; overflow: hidden\"><div style=\"height: 10px\">"
        "</div></div></body>");
    ui::element* v = d->get_element_by_id("v");
    struct {
        float set, want;
    } cases[] = {{10, 10}, {30, 30}, {31, 30}, {1e9f, 30}, {-5, 0}};
    for (const auto& c : cases) {
        v->set_scroll_top(c.set);
        EXPECT_FLOAT_EQ(v->scroll_top(), c.want) << c.set;
    }
    ui::element* fits = d->get_element_by_id("fits");
    fits->set_scroll_top(20);
    // Content 10 tall inside a 50 tall box leaves nothing to scroll, so any scroll top holds at 0.
    EXPECT_FLOAT_EQ(fits->scroll_top(), 0);
}

TEST_F(ui_layout, text_wraps_at_spaces_aligns_and_floats) {
    // The layout here depends on real glyph widths, so the test is skipped rather than failed when
    // the font files are absent.
    if (!load_fonts()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
    ui::document* d = load(
        "<style>body { font-family: \"Barlow Condensed\"; font-size: 20px; line-height: 24px; }"
        "#narrow { width: 120px; } #centre { width: 400px; text-align: center; }"
        ".row { width: 300px; } .value { float: right; } .label { float: left; }"
        "</style><body>"
        "<div id=\"narrow\">one two three four five six seven eight nine ten</div>"
        "<div id=\"one\">one&nbsp;two</div>"
        "<div id=\"centre\">mid</div>"
        "<div class=\"row\" id=\"row\"><span class=\"label\">Label</span><span "
        "class=\"value\">4x</span></div>"
        "</body>");
    ASSERT_NE(d, nullptr);
    ui::element* narrow = d->get_element_by_id("narrow");
    const auto& frags = narrow->fragments();
    ASSERT_FALSE(frags.empty());
    float lowest = 0;
    for (const auto& f : frags) {
        // The 0.5 allows for rounding of fragment positions at the 120 wide edge.
        EXPECT_LE(f.x + f.w, narrow->box().x + 120 + 0.5f) << ui::encode_utf8(f.text);
        lowest = std::max(lowest, f.y + f.h);
    }
    EXPECT_GT(narrow->box().h, 24) << "wrapped onto several lines";
    EXPECT_FLOAT_EQ(narrow->box().h, lowest - narrow->box().y);
    // The height is a whole number of 24px lines, because each wrapped line advances by the fixed
    // line height.
    EXPECT_EQ(std::fmod(narrow->box().h, 24.0f), 0.0f);
    EXPECT_FLOAT_EQ(d->get_element_by_id("one")->box().h, 24);
    ui::element* centre = d->get_element_by_id("centre");
    ASSERT_EQ(centre->fragments().size(), 1u);
    const auto& mid = centre->fragments()[0];
    // The centred fragment may sit up to 1px off the exact midpoint of the 400 wide box.
    EXPECT_NEAR(mid.x - centre->box().x, (400 - mid.w) / 2, 1.0f);
    // Floats: the label at the left edge, the value at the right edge of the same line.
    ui::element* row = d->get_element_by_id("row");
    const ui::rect label = row->children()[0]->box(), value = row->children()[1]->box();
    EXPECT_FLOAT_EQ(label.x, row->box().x);
    EXPECT_NEAR(value.x + value.w, row->box().x + 300, 0.01f);
    EXPECT_FLOAT_EQ(label.y, value.y);
    EXPECT_FLOAT_EQ(row->box().h, 24);
}

// Family names match without regard to case. Weight 400 falls to Medium (500), 700 to SemiBold,
// and an italic request to BoldItalic, the only italic face. An unknown family falls back to face
// 0.
TEST_F(ui_layout, faces_are_found_by_family_weight_and_style) {
    if (!load_fonts()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
    ui::font_engine& f = lib.fonts();
    ASSERT_EQ(f.face_count(), 3);
    struct {
        const char* family;
        int weight;
        bool italic;
        int want;
    } cases[] = {
        {"Barlow Condensed", 500, false, 0}, {"barlow condensed", 400, false, 0},
        {"Barlow Condensed", 600, false, 1}, {"Barlow Condensed", 700, false, 1},
        {"Barlow Condensed", 400, true, 2},  {"No Such Family", 500, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.find_face(c.family, c.weight, c.italic), c.want) << c.family << " " << c.weight;
    // measure grows with both text length and font size.
    EXPECT_GT(f.measure(0, 20, U"Render scale"), f.measure(0, 20, U"Render"));
    EXPECT_GT(f.measure(0, 40, U"Render"), f.measure(0, 20, U"Render"));
}

using ui_events = ui_fixture;

// rows is 100 tall, r0 covers y 0 to 40 and r1 covers 40 to 80, so the move to y 60 hovers r1.
// Only the document listens for mouseover, which is why a single entry with an empty id is
// recorded.
TEST_F(ui_events, mouse_events_bubble_to_the_document) {
    ui::document* d =
        load("<body><div id=\"rows\" style=\"height: 100px\">"
             "<div class=\"row\" id=\"r0\" style=\"height: 40px\"><span id=\"in\">x</span></div>"
             "<div class=\"row\" id=\"r1\" style=\"height: 40px\"></div></div></body>");
    recorder rec;
    d->add_event_listener("mouseover", &rec);
    d->add_event_listener("click", &rec);
    d->get_element_by_id("rows")->add_event_listener("click", &rec);
    ctx->process_mouse_move(5, 60, 0);
    ASSERT_EQ(rec.seen.size(), 1u);
    EXPECT_EQ(rec.seen[0], (std::pair<std::string, std::string>{"mouseover", ""}));
    EXPECT_EQ(ctx->hover(), d->get_element_by_id("r1"));
    ctx->process_mouse_move(6, 61, 0);
    EXPECT_EQ(rec.seen.size(), 1u) << "no new mouse-over within the same element";
    rec.seen.clear();
    // Pressing and releasing without moving gives a click on r1. It bubbles through r0's parent
    // rows and then the document; r1 itself has no listener.
    ctx->process_mouse_button_down(0, 0);
    ctx->process_mouse_button_up(0, 0);
    // The click reaches "rows" first, then the document.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0], (std::pair<std::string, std::string>{"click", "rows"}));
    EXPECT_EQ(rec.seen[1], (std::pair<std::string, std::string>{"click", ""}));
    // Pressed on one row and released on another: no click.
    rec.seen.clear();
    // The press lands on r0 (y 10) and the release on r1 (y 60): different targets, so no click is
    // raised.
    ctx->process_mouse_move(5, 10, 0);
    ctx->process_mouse_button_down(0, 0);
    ctx->process_mouse_move(5, 60, 0);
    ctx->process_mouse_button_up(0, 0);
    for (const auto& s : rec.seen) EXPECT_NE(s.first, "click");
    // Hidden documents take no events.
    d->hide();
    EXPECT_EQ(ctx->element_at(5, 10), nullptr);
}

// Inside rows, a spans y 0 to 40 and b spans 40 to 80, but b is clipped at 50, where below begins.
// After scrolling by 30, a covers -30 to 10 and b covers 10 to 50.
TEST_F(ui_events, hit_testing_follows_scrolling_and_clipping) {
    ui::document* d = load(
        "<body><div id=\"rows\" style=\"height: 50px; overflow: auto\">"
        "<div id=\"a\" style=\"height: 40px\"></div><div id=\"b\" style=\"height: 40px\"></div>"
        "</div><div id=\"below\" style=\"height: 20px\"></div></body>");
    EXPECT_EQ(ctx->element_at(1, 45), d->get_element_by_id("b"));
    EXPECT_EQ(ctx->element_at(1, 55), d->get_element_by_id("below")) << "b is clipped there";
    d->get_element_by_id("rows")->set_scroll_top(30);
    EXPECT_EQ(ctx->element_at(1, 5), d->get_element_by_id("a"));
    EXPECT_EQ(ctx->element_at(1, 15), d->get_element_by_id("b"));
}

// Replacing the children of rows inside a click listener detaches the old r0 subtree, which is
// counted once. It stays readable until the dispatch ends.
TEST_F(ui_events, elements_replaced_during_an_event_live_until_it_ends) {
    ui::document* d = load("<body><div id=\"rows\"><div id=\"r0\" style=\"height: 40px\">"
                           "<span id=\"t\">x</span></div></div></body>");
    ui::element* rows = d->get_element_by_id("rows");
    recorder rec;
    bool replaced = false;
    rec.also = [&](ui::event& e) {
        if (e.type != "click" || replaced) return;
        replaced = true;
        rows->set_inner_rml("<div id=\"r0\" style=\"height: 40px\">new</div>");
        // The target and its parents are out of the tree but still readable.
        EXPECT_EQ(e.target_element()->id(), "r0");
        EXPECT_EQ(e.target_element()->parent(), nullptr);
        EXPECT_EQ(d->detached_count(), 1u);
    };
    rows->add_event_listener("click", &rec);
    d->add_event_listener("click", &rec);
    ctx->process_mouse_move(2, 2, 0);
    ctx->process_mouse_button_down(0, 0);
    ctx->process_mouse_button_up(0, 0);
    // The event went on along the path it started on: "rows", then the document.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[1].second, "");
    EXPECT_EQ(d->detached_count(), 0u) << "released once the event finished";
    EXPECT_EQ(ctx->hover(), nullptr) << "no pointer into released elements";
    ctx->process_mouse_move(3, 3, 0);
    // The next move finds the new r0, since the released elements are no longer referenced.
    EXPECT_EQ(ctx->hover(), d->get_element_by_id("r0"));
}

// Before initialise, neither contexts nor font faces can be created. Afterwards, a missing font
// file still fails, a context name can be used only once, and removing the same context twice
// fails the second time.
TEST(ui_library, contexts_and_fonts) {
    ui::library lib;
    EXPECT_EQ(lib.create_context("c", 10, 10), nullptr) << "not initialised";
    EXPECT_FALSE(lib.load_font_face(fonts_dir() + "BarlowCondensed-Medium.ttf"));
    ASSERT_TRUE(lib.initialise());
    EXPECT_FALSE(lib.load_font_face("/nonexistent/font.ttf"));
    ASSERT_NE(lib.create_context("c", 10, 10), nullptr);
    EXPECT_EQ(lib.create_context("c", 10, 10), nullptr) << "names are unique";
    EXPECT_TRUE(lib.remove_context("c"));
    EXPECT_FALSE(lib.remove_context("c"));
    EXPECT_EQ(lib.get_context("c"), nullptr);
}

} // namespace

namespace {

// An rgba value with 300 and nan is rejected as a whole, so the background keeps the default
// colour. The font size and weight are held at 1000, and infinite or nan lengths are ignored,
// leaving the width and height automatic.
TEST_F(ui_cascade, values_out_of_range_are_held_or_ignored) {
    ui::document* d =
        load("<body><div id=\"d\" style=\"background-color: rgba(300, -5, nan, 1e30); "
             "font-size: 1e30px; font-weight: 1e30; width: inf; height: nanpx\">x</div></body>");
    ASSERT_NE(d, nullptr);
    const ui::style& s = d->get_element_by_id("d")->computed();
    EXPECT_EQ(s.background, (ui::colour{})) << "not a colour: left as it was";
    EXPECT_EQ(s.font_size, 1000);
    EXPECT_EQ(s.font_weight, 1000);
    EXPECT_EQ(s.width.unit, ui::length::automatic);
    EXPECT_EQ(s.height.unit, ui::length::automatic);
}

} // namespace

namespace {

// A byte that does not start a complete sequence is decoded alone as the code point of the same
// value. In "\xe2\x28\xa1", 0x28 is not a continuation byte, so the result is U+00E2, "(", then
// U+00A1.
TEST(ui_text, utf8_round_trip_and_stray_bytes) {
    struct {
        std::string in;
        std::u32string want;
    } cases[] = {{"abc", U"abc"},
                 {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xae", U"\u00e9\u20ac\U0001f3ae"},
                 {"a\xc3", U"a\u00c3"},               // cut short at the end
                 {"\xe2\x28\xa1", U"\u00e2(\u00a1"}}; // a broken sequence: each byte alone
    for (const auto& c : cases) EXPECT_EQ(ui::decode_utf8(c.in), c.want) << c.in;
    // The round trip covers the edges of each encoded length: U+07FF is the last 2-byte character,
    // U+0800 the first 3-byte, U+10000 the first 4-byte and U+10FFFF the last.
    const std::u32string all = U"x\u00a0\u07ff\u0800\uffff\U00010000\U0010ffff";
    EXPECT_EQ(ui::decode_utf8(ui::encode_utf8(all)), all);
}

} // namespace
