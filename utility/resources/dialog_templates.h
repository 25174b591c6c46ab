// Dialog templates as tables: each control with its id, kind, text and rectangle in dialog
// units. Each area of the program keeps its own section; dialog_templates.cpp lists them.
#pragma once

#include <span>

namespace kv::res {

enum class ControlKind {
    ColorButton,  // the main window's flat coloured buttons
    LargeButton,  // push button that gets the bold button font
    Button,
    Group,
    Text,
    CentredText,
    Picture,
    Edit,
    CheckBox,
    Radio,
    Slider,
    VerticalSlider,
    Progress,
    Tab,
    List,
    ReportList,  // a list with one column titled by the control's text
    Combo,
    // Hint-bearing controls.
    TipEdit,
    TipHexEdit,
    TipButton,
    TipPicture,
    TipSlider,
};

struct ControlTemplate {
    int id;  // 0 for static controls without an id
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    int picture = 0;          // picture id for pictures
    bool hidden = false;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    const char* fontFace;
    int fontPoints;
    std::span<const ControlTemplate> controls;
};

// The template with this id, or nullptr.
const DialogTemplate* findTemplate(int id);
const ControlTemplate* findControl(const DialogTemplate& dialog, int id);

// Sections, one per area.
std::span<const DialogTemplate> shellTemplates();
std::span<const DialogTemplate> updateTemplates();
std::span<const DialogTemplate> debugTemplates();
std::span<const DialogTemplate> diagTemplates();
std::span<const DialogTemplate> paramTemplates();
std::span<const DialogTemplate> earlierParamTemplates();
std::span<const DialogTemplate> processTemplates();

struct MenuItem {
    int id;
    const char* text;
};

struct MenuTemplate {
    int id;
    std::span<const MenuItem> items;
};

const MenuTemplate* findMenu(int id);

}  // namespace kv::res
