// The Diagnostic tools' pictures: the open/short result labels, the noise level badges and
// their legend table, and the 2 x 2 test patterns.
#pragma once

#include <QPainter>
#include <QRectF>

namespace kv::res {

bool isDiagnosticPicture(int id);
void drawDiagnosticPicture(QPainter& p, int id, const QRectF& r);

}  // namespace kv::res
