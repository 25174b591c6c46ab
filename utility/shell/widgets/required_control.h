// A control that a window cannot do without: resolved once when the window is built, and a
// missing one stops the program at once instead of a null check at every use.
#pragma once

#include <QtGlobal>

#include "widgets/dialog_builder.h"

namespace kv::shell {

template <class T>
T* required(const QObject* dialog, int id) {
    T* w = control<T>(dialog, id);
    if (!w) qFatal("control %d is missing from its dialog", id);
    return w;
}

}  // namespace kv::shell
