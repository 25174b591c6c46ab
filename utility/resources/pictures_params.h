// The parameter pages' pictures, drawn into a rectangle.
#pragma once

#include <QPainter>
#include <QRectF>

namespace kv::res {

bool isParameterPicture(int id);
// False (and nothing drawn) for ids that are not parameter pictures.
bool drawParameterPicture(QPainter& painter, int id, const QRectF& rect);

}  // namespace kv::res
