/*
 * Finds dialog templates and their controls by id with a linear search; the first match wins.
 */
#include "dialog_templates.h"

#include <array>

namespace kv::res {
namespace {
using Section = std::span<const DialogTemplate> (*)();
// Functions rather than tables, so the sections are fetched at lookup.
constexpr std::array kSections{&shellTemplates, &updateTemplates,       &debugTemplates,
                               &paramTemplates, &earlierParamTemplates, &processTemplates,
                               &diagTemplates};
}  // namespace

const DialogTemplate* findTemplate(int id) {
    for (Section section : kSections)
        for (const DialogTemplate& t : section())
            if (t.id == id) return &t;
    return nullptr;
}

// Static controls carry id 0, so a search for 0 stops at the first one.
const ControlTemplate* findControl(const DialogTemplate& dialog, int id) {
    for (const ControlTemplate& c : dialog.controls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace kv::res
