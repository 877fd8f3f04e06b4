// Operations shared between the parts of the UI layer.
#pragma once

#include <string>
#include <string_view>

#include "host/ui/ui.h"

namespace ui {

std::string decode_entities(std::string_view s);

// Computes every element's style from the document's sheet (dp sizes at the given ratio).
void compute_styles(document& doc, float density);

// Lays the document out in a viewport of the given size.
struct layout_engine {
    static void layout(document& doc, font_engine& fonts, float width, float height, float density);
    struct run;
};

// Draws a shown document.
struct painter {
    static void paint(document& doc, render_interface& r, font_engine& fonts);
    // The topmost element under the point, or null.
    static element* hit(document& doc, float x, float y);
    struct run;
};

// Resolves a length against a reference size (percentages) at a density ratio; auto gives
// the fallback.
float resolve(const length& l, float reference, float density, float fallback);

} // namespace ui
