// Builds a dialog's controls from its template. Every control is named "id<N>" after its
// resource id, so code and tests find it by id.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "resources/dialog_templates.h"

namespace kv::shell {

class HintPopups;

// Pixels per dialog unit for the dialog font ("Tahoma" 9) at this screen's scale.
struct DialogUnits {
    double x = 1.5;
    double y = 1.75;
    static DialogUnits forDpi(int dpiX);
    QRect toPixels(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;
};

QString controlName(int id);

// Creates the controls of the template as children of dialog and gives dialog the
// template's font and size. Hint-bearing controls use the given popups.
void buildDialog(QWidget* dialog, const res::DialogTemplate& dialogTemplate,
                 const DialogUnits& units, HintPopups* hints = nullptr);
// The same by template id; false when there is no such template.
bool buildDialog(QWidget* dialog, int templateId, const DialogUnits& units,
                 HintPopups* hints = nullptr);

// The control with this id inside dialog, or nullptr.
template <class T = QWidget>
T* control(const QObject* dialog, int id) {
    return dialog->findChild<T*>(controlName(id));
}

}  // namespace kv::shell
