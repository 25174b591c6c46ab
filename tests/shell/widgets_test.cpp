// Message sinks across threads, the hexadecimal edit and the hint popups.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <thread>

#include "hints/hint_hider.h"
#include "hints/tip_controls.h"
#include "hints/tip_popup.h"
#include "qt/qt_prompts.h"
#include "qt/window_sink.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "shell_fixture.h"

namespace kv::shell::testing {
namespace {

// The handler runs on the thread that made the sink, whichever thread sends. A sender elsewhere is
// held until that thread processes its events and the handler's result comes back.
TEST(WindowSink, AnotherThreadWaitsForTheAnswerOfTheWindowsThread) {
    testApp();
    std::thread::id handledOn;
    WindowSink sink([&](unsigned msg, WParam w, LParam l) -> LResult {
        handledOn = std::this_thread::get_id();
        return static_cast<LResult>(msg + w + l);
    });
    // A send from the sink's own thread is answered without the event loop running: 0x400 + 1 + 2
    // = 0x403.
    EXPECT_EQ(sink.sendMessage(0x400, 1, 2), 0x403);
    // The worker's call can finish only while this thread pumps events, so the loop below polls
    // the future and pumps. A plain get() here would leave both threads waiting for each other.
    auto result = std::async(std::launch::async, [&] { return sink.sendMessage(0x408, 0x40, 5); });
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) pump(1);
    EXPECT_EQ(result.get(), 0x408 + 0x40 + 5);
    // The worker's message was the last to set this, and get() has returned by now, so the read
    // cannot race with the handler.
    EXPECT_EQ(handledOn, std::this_thread::get_id());
}

TEST(WindowSink, ClosingReleasesABlockedSender) {
    testApp();
    std::atomic<int> handled{0};
    // A handled message would return at least 1, which keeps it distinct from the 0 that a closed
    // sink returns.
    WindowSink sink([&](unsigned, WParam, LParam) -> LResult { return ++handled; });
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        sink.sendMessage(0x407, 0, 0);  // nobody runs the event loop
        sent = true;
    });
    // The close may come before or after the sender has entered its call, and both orders must let
    // it go. Closing is repeated until then, so close() has to bear being called more than once.
    while (!sent) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sink.close();
    }
    sender.join();
    // An event the sender left in the queue would be delivered here. The count staying 0 shows
    // that a released message is not handled late.
    pump();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(sink.sendMessage(1, 0, 0), 0);
}

TEST(HexEdit, ReadsAndWritesOneByte) {
    testApp();
    EXPECT_EQ(CKVMyHexTipEdit::readByte("ff"), 255);
    EXPECT_EQ(CKVMyHexTipEdit::readByte("0A"), 10);
    EXPECT_EQ(CKVMyHexTipEdit::readByte("a"), 10);
    // A dot stands for a zero digit but keeps its place, so "7." is 7 * 16 + 0 = 0x70, while a
    // lone "a" is the low digit and gives 10.
    EXPECT_EQ(CKVMyHexTipEdit::readByte("7."), 0x70);
    EXPECT_EQ(CKVMyHexTipEdit::readByte(""), 0);
    EXPECT_EQ(CKVMyHexTipEdit::byteText(10), "0A");
    EXPECT_EQ(CKVMyHexTipEdit::byteText(255), "FF");

    CKVMyHexTipEdit edit(nullptr);
    edit.setByte(10);
    EXPECT_EQ(edit.text(), "0A");
    edit.clear();
    // X, g, z and the space are refused; hexadecimal digits and the dot pass with their case
    // unchanged, which leaves "f.F".
    QTest::keyClicks(&edit, "fXg.z F");
    EXPECT_EQ(edit.text(), "f.F");
    edit.setText("ff");
    EXPECT_EQ(edit.byte(), 255);
    // Backspace must get through the same key filter although it is no hexadecimal digit.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "f");
}

// Base classes are constructed before members, so the application set up through WithApp comes
// ahead of the QWidget member below. Calling testApp() in SetUp alone would be too late for it.
class HintTest : private WithApp, public ::testing::Test {
  protected:
    void SetUp() override {
        testApp();
        main.resize(600, 400);
        // Qt does not hand a move without a pressed button to a widget that has no mouse tracking,
        // so the bare window would otherwise miss such moves.
        main.setMouseTracking(true);
        popups = std::make_unique<HintPopups>(&main, 220);
        first = new CKVMyTipEdit(popups.get(), &main);
        first->setGeometry(100, 200, 80, 20);
        second = new CKVMyTipEdit(popups.get(), &main);
        second->setGeometry(300, 200, 80, 20);
        main.show();
    }
    // A mouse move over the widget, as the window system delivers it.
    void hover(QWidget* w) {
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // Delivery is synchronous, so a test can check the popups straight after. An unaccepted
        // move goes on to the parent widgets, as a real one would.
        QApplication::sendEvent(w, &move);
    }

    QWidget main;
    // Declared after the window, so destroyed before it. The controls are the window's children
    // and go later still, so their destructors must not use the popups.
    std::unique_ptr<HintPopups> popups;
    CKVMyTipEdit* first = nullptr;
    CKVMyTipEdit* second = nullptr;
};

TEST_F(HintTest, FeatureAboveSideEffectBelowTheControl) {
    first->setHints(res::kStrAbnHeadline, res::kStrAbnHint, false);
    hover(first);
    CKVMyTipDlg* f = popups->featureA;
    CKVMyTipDlg* s = popups->sideEffectA;
    ASSERT_TRUE(f->isVisible());
    ASSERT_TRUE(s->isVisible());
    EXPECT_EQ(f->firstText().toStdString(), res::loadString(res::kStrAbnHeadline));
    EXPECT_EQ(f->firstTitle(), "Feature");
    EXPECT_EQ(s->firstTitle(), "Side Effect / Limit");
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the control at
    // rows 200 to 219, the feature popup ends at 199 and the side effect starts at 220.
    EXPECT_EQ(f->geometry().bottom() + 1, first->geometry().top());
    EXPECT_EQ(s->geometry().top(), first->geometry().bottom() + 1);
    EXPECT_EQ(f->geometry().center().x(), first->geometry().center().x());
    EXPECT_FALSE(popups->featureB->isVisible());
}

TEST_F(HintTest, TheSameTextStaysUpAndADifferentOneReplacesIt) {
    first->setHints(res::kStrAbnHeadline, 0, false);
    second->setHints(res::kStrAbnHeadline, 0, false);
    hover(first);
    const int shown = popups->featureA->showCount();
    hover(second);

    // Both controls carry the same text id, so the popup is not shown a second time when the
    // pointer passes from one to the other.
    EXPECT_EQ(popups->featureA->showCount(), shown);
    second->setHints(res::kStrLogWait, 0, false);
    hover(second);
    EXPECT_EQ(popups->featureA->showCount(), shown + 1);
    EXPECT_EQ(popups->featureA->firstId(), res::kStrLogWait);
}

TEST_F(HintTest, AControlWithOnlyASideEffectHidesTheFeaturePopup) {
    first->setHints(res::kStrAbnHeadline, 0, false);
    // An id of 0 means no text of that kind. It must take down the popup left by the previous
    // control, not leave it standing.
    second->setHints(0, res::kStrAbnHint, false);
    hover(first);
    ASSERT_TRUE(popups->featureA->isVisible());
    hover(second);
    EXPECT_FALSE(popups->featureA->isVisible());
    EXPECT_TRUE(popups->sideEffectA->isVisible());
    popups->hideAll();
    EXPECT_FALSE(popups->sideEffectA->isVisible());
}

TEST_F(HintTest, HeightFollowsTheTextsAndTheShapeIsACapsule) {
    // With both ids 0 and the flag set, the popup takes its text from freeText.
    first->setHints(0, 0, true);
    first->freeText = "free";
    hover(first);
    EXPECT_EQ(popups->featureA->height(), 30);
    EXPECT_TRUE(popups->featureA->freeTextFlag());
    const QRegion mask = popups->featureA->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(110, 15)));

    auto* picture = new CKVMyTipBMP(popups.get(), &main);
    picture->setGeometry(200, 300, 40, 40);
    picture->featureId = res::kStrAbnHeadline;
    picture->featureOffId = res::kStrAbnHint;
    // A child added after its parent was shown stays hidden until it is shown itself.
    picture->show();
    hover(picture);
    EXPECT_EQ(popups->featureA->firstTitle(), "Feature ( ON )");
    EXPECT_EQ(popups->featureA->secondTitle(), "Feature ( OFF )");
    EXPECT_GT(popups->featureA->height(), 39 + 25);
}

TEST_F(HintTest, SliderAnchorsFollowTheSlider) {
    auto* slider = new CKVMyTipSlider(popups.get(), &main);
    slider->setGeometry(100, 100, 200, 20);
    slider->show();
    slider->featureA = res::kStrAbnHeadline;
    slider->sideEffectB = res::kStrAbnHint;
    // Anchors are given in the parent's coordinates and move with the slider. The move by (10, 30)
    // takes A from (100, 100) to (110, 130) and B from (280, 100) to (290, 130); each popup is
    // centred on its own anchor.
    slider->setAnchors(QRect(100, 100, 20, 20), QRect(280, 100, 20, 20));
    slider->move(110, 130);
    hover(slider);
    EXPECT_EQ(slider->anchorA(), QRect(110, 130, 20, 20));
    EXPECT_EQ(popups->featureA->geometry().bottom() + 1, 130);
    EXPECT_TRUE(popups->sideEffectB->isVisible());
    EXPECT_FALSE(popups->sideEffectA->isVisible());
    EXPECT_EQ(popups->sideEffectB->geometry().center().x(), QRect(290, 130, 20, 20).center().x());
}

// Moves over status texts, group boxes and plain buttons never reach the window itself;
// the popups still go.
TEST_F(HintTest, MovingOverAnyOtherPartOfTheWindowHidesThePopups) {
    new HintHider(&main, *popups);
    auto* group = new QGroupBox("Status", &main);
    group->setGeometry(10, 10, 200, 100);
    auto* text = new QLabel("KV3500.1.2.345", group);
    text->setGeometry(10, 20, 150, 20);
    auto* plain = new QPushButton("Refresh", &main);
    plain->setGeometry(400, 50, 80, 30);
    group->show();
    text->show();
    plain->show();
    first->setHints(res::kStrAbnHeadline, res::kStrAbnHint, false);
    // The label lies inside the group box, so this also covers a widget that is not a direct child
    // of the window.
    for (QWidget* elsewhere : std::initializer_list<QWidget*>{text, group, plain, &main}) {
        hover(first);
        ASSERT_TRUE(popups->featureA->isVisible());
        hover(first);  // the control's own moves keep its popups up
        EXPECT_TRUE(popups->featureA->isVisible());
        hover(elsewhere);
        EXPECT_FALSE(popups->featureA->isVisible()) << elsewhere->metaObject()->className();
        EXPECT_FALSE(popups->sideEffectA->isVisible());
    }
}

// The popups of a field cover its neighbours: the pointer lands on one.
TEST_F(HintTest, MovingOntoAPopupHidesThePopupsAndNothingElse) {
    new HintHider(&main, *popups);
    auto* label = new QLabel("Down debouncing :", &main);
    label->setGeometry(10, 150, 100, 20);
    label->show();
    first->setHints(res::kStrAbnHeadline, res::kStrAbnHint, false);
    hover(first);
    ASSERT_TRUE(popups->featureA->isVisible());
    hover(popups->featureA);
    EXPECT_FALSE(popups->featureA->isVisible());
    EXPECT_FALSE(popups->sideEffectA->isVisible());
    for (QWidget* w : std::initializer_list<QWidget*>{first, second, label})
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
}

// Buttons, sliders and pictures take no move without a pressed button; the move must not go on
// to the window behind them, which hides every popup.
TEST_F(HintTest, ButtonsSlidersAndPicturesShowTheirHintsOverAWindowThatHidesThem) {
    new HintHider(&main, *popups);
    auto* button = new CKVMyTipButton("Insensitive ( - )", popups.get(), &main);
    button->setGeometry(20, 100, 80, 24);
    button->featureId = res::kStrAbnHeadline;
    auto* picture = new CKVMyTipBMP(popups.get(), &main);
    picture->setGeometry(120, 100, 60, 24);
    picture->featureId = res::kStrAbnHeadline;
    auto* slider = new CKVMyTipSlider(popups.get(), &main);
    slider->setGeometry(200, 100, 200, 24);
    slider->featureA = res::kStrAbnHeadline;
    slider->setAnchors(QRect(200, 100, 20, 24), QRect(380, 100, 20, 24));
    for (QWidget* control : std::initializer_list<QWidget*>{button, picture, slider}) {
        control->show();
        // All three controls show the same text, so a popup left from the previous one would let
        // the check pass without this control doing anything.
        popups->hideAll();
        hover(control);
        EXPECT_TRUE(popups->featureA->isVisible()) << control->metaObject()->className();
        EXPECT_EQ(popups->featureA->firstId(), res::kStrAbnHeadline);
    }
}

TEST_F(HintTest, EscapeInAPopupHidesIt) {
    first->setHints(res::kStrAbnHeadline, 0, false);
    hover(first);
    QTest::keyClick(popups->featureA, Qt::Key_Escape);
    EXPECT_FALSE(popups->featureA->isVisible());
}

// A message box is its window's, and a window that goes while the box is open takes the box
// with it: the question then counts as not answered.
TEST(MessageBoxes, BelongToTheActiveWindowAndGoWithIt) {
    testApp();
    auto* window = new QWidget;
    window->show();
    QApplication::setActiveWindow(window);
    pump();
    QtPrompts prompts;
    bool seen = false;
    // The question blocks in its own event loop, so the timer must be armed beforehand and fires
    // while the box is open.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->parentWidget(), window);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // This deletes the box too, as the window's child, while the question is still waiting on
        // it. The call must then return false without touching the box again.
        delete window;
    });
    EXPECT_FALSE(prompts.askYesNo("Save the result?", "Save"));
    // Shows that the false came from an open box being taken away, not from a box that never
    // appeared.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kv::shell::testing
