// The Process List page's pictures: the pass and fail labels and the images of its load,
// new and start buttons.
#pragma once

#include <QPainter>
#include <QRectF>

namespace kv::res {

bool isProcessPicture(int id);
// Draws picture id into r; false for an id that is not one of them.
bool drawProcessPicture(int id, QPainter& p, const QRectF& r);

}  // namespace kv::res
