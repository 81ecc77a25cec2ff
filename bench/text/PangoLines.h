// The peer side of the text benchmarks: Pango laying out a text in DejaVu
// Sans at 12 pixels in lines of a width, counting its lines.
#pragma once

#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include <cstdint>
#include <string>

namespace benchsupport {

inline void pangoLines(benchmark::State& state, const std::string& source, int32_t width) {
    PangoFontMap* map = pango_ft2_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    int lines = 0;
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, width * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, source.data(), int(source.size()));
        lines = pango_layout_get_line_count(layout);
        benchmark::DoNotOptimize(lines);
        g_object_unref(layout);
    }
    state.counters["lines"] = lines;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
}

} // namespace benchsupport
