// The program's pictures and icons, drawn as vector art so that they stay sharp at any
// screen scale.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace kv::res {

// The picture with this id at the given size (a transparent pixmap for unknown ids).
QPixmap picture(int id, const QSize& size);
// Icons 100, 125, 126 and 250.
QIcon icon(int id);
bool hasPicture(int id);

}  // namespace kv::res
