// The base of the Parameters page's tab pages (CKVParaParentDlg) and the mechanisms they
// share: numeric edit fields with a range, ON/OFF switch pictures, level sliders with a -
// and a + button, and hint texts. Each tab page edits group records of the parameter
// record set in place; the Parameters page reads the records before LoadPage and writes
// them after StorePage.
#pragma once

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "parameters/parameter_records.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kv::shell {

class ShellContext;
class HintPopups;
class CKVMyTipEdit;

// What the tab pages share: the program's context (its parameter state, the connected
// controller, the hint popups) and the current hint control.
struct ParaPageServices {
    ShellContext& shell;
    // The edit field that last took the focus (the current hint control); the page
    // background takes the focus back from it.
    QPointer<QWidget>& hintControl;
};

class CKVParaParentDlg : public QDialog {
  public:
    CKVParaParentDlg(ParaPageServices& services, int templateId, QWidget* parent);
    ~CKVParaParentDlg() override;

    // Builds the controls from the template and runs the page's own initialisation.
    void initialise();
    int templateId() const { return templateId_; }

    // The five operations, in their slot order.
    virtual void LoadPage() {}                 // copy the group records into the controls
    virtual void StorePage() {}                // copy pending control values into the records
    virtual void SetUpHints() {}               // give the controls their hint texts
    virtual void HideReservedControls() {}     // hide controls the dialog holds but does not offer
    virtual void UpdateDependentControls() {}  // follow switches of other groups

    bool idle() const { return idle_; }
    bool loaded() const { return loaded_; }

    // A control of this page by id; a missing control is a fault of the template.
    template <class T = QWidget>
    T* ctl(int id) const {
        T* c = dynamic_cast<T*>(findControl(id));
        if (!c) missingControl(id);
        return c;
    }

  protected:
    // The page's own initialisation (after the controls are built).
    virtual void initPage() {}

    params::ParameterRecordSet& records();
    const std::array<uint8_t, 8>& featureFlags() const;
    ShellContext& shell() { return services_.shell; }
    void setLoaded(bool loaded) { loaded_ = loaded; }

    // ---- edit fields with a range (control 520 + i) ----
    struct EditSpec {
        int id;
        int group, item;  // the item it edits; its itemMask bit enables the field
        int minimum;
        bool plusOne = false;  // shows value + 1, range 1 .. upperLimit + 1
        int feature = 0, sideEffect = 0;
        bool freeTextFlag = true;  // the range text shows in the feature popup
    };
    void addEdits(std::initializer_list<EditSpec> edits);
    // Enables and fills the bound fields from the records and sets the range texts.
    void BindEdits();
    int editMaximum(const EditSpec& spec);
    // The text-change rule of a bound field (ValidateEdit); the Panel page replaces it.
    virtual void editTextChanged(size_t index, const QString& text);
    const std::vector<EditSpec>& edits() const { return edits_; }
    // A field's value as its text (value + 1 for the fields that show so).
    QString storedText(const EditSpec& spec);
    void setEditValue(const EditSpec& spec, int shown);
    // A field that takes part in the focus rules: focus gain empties it, focus loss with an
    // empty text restores it.
    void trackFocus(QLineEdit* edit, std::function<QString()> storedTextOf);

    // ---- ON/OFF switch pictures (control 510 + i) ----
    struct SwitchSpec {
        int id;
        int group, item;  // the bound value (0 or 1) and its supported flag
        int onValue;      // the value shown as ON (image 204)
        int featureOn = 0, featureOff = 0, sideEffectOn = 0, sideEffectOff = 0;
    };
    void addSwitches(std::initializer_list<SwitchSpec> switches);
    void ShowSwitches();
    // The picture of a switch for its value, or the grey one when not available.
    void showSwitch(const SwitchSpec& spec, bool available);
    // After a click toggled the switch (ToggleSwitch); pages add their follow-ups.
    virtual void switchToggled(const SwitchSpec& /*spec*/) {}
    const SwitchSpec* switchSpec(int id) const;
    // Shows a picture id on a picture control, remembered as its "picture" property.
    void setPicture(int id, int picture);
    // A click on an enabled picture that is not a switch.
    virtual void pictureClicked(int /*id*/) {}

    // ---- level sliders with - and + buttons ----
    using LevelText = std::string (*)(int value, int upperLimit);
    struct LevelSpec {
        int minus, plus;
        int slider;  // 0: no slider
        int group, item;
        int minimum;
        int textId;  // the level text's static
        LevelText text;
        int featureMinus = 0, sideEffectMinus = 0, featurePlus = 0, sideEffectPlus = 0;
    };
    void addLevel(const LevelSpec& level);
    void ShowLevel(const LevelSpec& level);
    void ShowLevels();
    const std::vector<LevelSpec>& levels() const { return levels_; }
    // After a step or slider move changed the value.
    virtual void levelChanged(const LevelSpec& /*level*/) {}

    // Hint ids of the level's buttons and slider, and of the bound fields and switches.
    void SetUpMechanismHints();

    void setText(int id, const QString& text);
    void setShown(std::initializer_list<int> ids, bool shown);
    void setEnabledIds(std::initializer_list<int> ids, bool enabled);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

  private:
    QWidget* findControl(int id) const;
    [[noreturn]] void missingControl(int id) const;
    void step(const LevelSpec& level, bool up);
    void sliderMoved(const LevelSpec& level, int position);
    void setLevelText(const LevelSpec& level);

    ParaPageServices& services_;
    const int templateId_;
    bool idle_ = false;
    bool loaded_ = false;
    std::vector<EditSpec> edits_;
    std::vector<SwitchSpec> switches_;
    std::vector<LevelSpec> levels_;
    struct Tracked {
        QLineEdit* edit;
        std::function<QString()> storedText;
    };
    std::vector<Tracked> tracked_;
};

}  // namespace kv::shell
