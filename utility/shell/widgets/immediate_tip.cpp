/*
 * Fills each paragraph greedily, word by word, starting a new line when the next word would pass
 * the width.
 */
#include "immediate_tip.h"

#include <QStringList>

namespace kv::shell {

QString wrapHint(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList out;
    for (const QString& paragraph : text.split('\n')) {
        QString line;
        for (const QString& word : paragraph.split(' ')) {
            const QString longer = line.isEmpty() ? word : line + ' ' + word;
            // The first word is taken at any width, otherwise an overlong one would leave an empty
            // line before it.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                out << line;
                line = word;
            } else {
                line = longer;
            }
        }
        out << line;
    }
    return out.join('\n');
}

}  // namespace kv::shell
