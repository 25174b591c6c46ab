// Message boxes. The program shows real ones; tests put a recorder in place that answers
// at once.
#pragma once

#include <QString>

class QWidget;

namespace kv::shell {

enum class BoxIcon { Error, Warning, Information, Question };
// OkCancel makes Cancel the default button.
enum class BoxButtons { Ok, YesNo, OkCancel };
// Answers, numbered as the platform numbers them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

class Prompter {
  public:
    virtual ~Prompter() = default;
    // owner may be null (a box without owner).
    virtual int messageBox(QWidget* owner, const QString& text, const QString& caption,
                           BoxIcon icon, BoxButtons buttons = BoxButtons::Ok) = 0;
};

class QtPrompter final : public Prompter {
  public:
    int messageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                   BoxButtons buttons) override;
};

}  // namespace kv::shell
