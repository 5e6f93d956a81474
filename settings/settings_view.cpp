/*
 * Binds the Settings group's controls to the unit's setting words. Answers from the session arrive
 * through ShowValue, which marks the word answered, enables its controls and shows the stored
 * value. The user leaves a field through Exit or clicks a box through Click; each queues a write
 * and then a read back, and the answer returns through ShowValue. An event filter on each text
 * field turns focus loss, double clicks and key presses into those steps, and Button4 runs the
 * permanent save. SessionStarted resets the answered marks, and ConnectReadsDone then reports the
 * unit's values once per session.
 */
#include "settings/settings_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>
#include <utility>

#include "livedata/live_lists.h"
#include "settings/settings_save.h"

namespace varnok {

namespace {

using namespace objects;

// Every field and box writes and reads one 16-bit word.
static_assert([] {
    // This is checked at compile time: any setting object with another length stops the build,
    // because Write and the loads handle exactly two bytes.
    for (const DataObject* object :
         {&kTachographConstant, &kSpeedLimit, &kTachometerRatio, &kSpeedGainKd, &kWarmIdleSpeed,
          &kWarmPedalCorrection, &kRackGainKp, &kDoorPedalLock, &kCabSpeedControl,
          &kEngineBaySpeedControl, &kCanSetting, &kPedal2Enabled, &kSpeedLimiterOn}) {
        if (object->length != 2) return false;
    }
    return true;
}());

bool Is(const DataObject& object, std::uint16_t number, std::uint16_t offset) {
    return object.object == number && object.offset == offset;
}

void Enable(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* control : controls) {
        control->setEnabled(enabled);
    }
}

// The character a key press types, as the design's KeyPress handlers see
// characters: Enter 13, Escape 27, backspace 8, Ctrl with a letter the
// letter's control code. Keys that type nothing (arrows, Home, End, Delete,
// Tab) give nothing and keep their usual effect.
std::optional<char16_t> TypedCharacter(const QKeyEvent& event) {
    // Enter and Escape map to the codes KeyPress acts on. Tab, Backtab and Delete give nothing, so
    // they keep moving focus or deleting.
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return std::nullopt;
        default:
            break;
    }
    // Ctrl+A gives 1 and Ctrl+Z gives 26; any other Ctrl combination types nothing.
    if (event.modifiers().testFlag(Qt::ControlModifier)) {
        if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) {
            return static_cast<char16_t>(event.key() - Qt::Key_A + 1);
        }
        return std::nullopt;
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text.front().unicode();
}

}  // namespace

// Each control is looked up among the group's descendants by object name and declared type. A
// missing name or a control of another type leaves null, and the constructor and handlers use
// these pointers directly.
SettingsControls FindSettingsControls(const QWidget& group) {
    SettingsControls c;
    auto find = [&group](auto*& control, const char* name) {
        control = group.findChild<std::remove_reference_t<decltype(*control)>*>(name);
    };
    find(c.Label7, "Label7");
    find(c.Button5, "Button5");
    find(c.Label14, "Label14");
    find(c.Button7, "Button7");
    find(c.CheckBox5, "CheckBox5");
    find(c.Label1, "Label1");
    find(c.Edit1, "Edit1");
    find(c.Label2, "Label2");
    find(c.Edit2, "Edit2");
    find(c.CheckBox6, "CheckBox6");
    find(c.Label3, "Label3");
    find(c.ComboBox3, "ComboBox3");
    find(c.CheckBox1, "CheckBox1");
    find(c.CheckBox2, "CheckBox2");
    find(c.CheckBox3, "CheckBox3");
    find(c.CheckBox4, "CheckBox4");
    find(c.Label9, "Label9");
    find(c.Edit3, "Edit3");
    find(c.Label10, "Label10");
    find(c.Edit4, "Edit4");
    find(c.Label11, "Label11");
    find(c.Edit5, "Edit5");
    find(c.Label4, "Label4");
    find(c.Edit8, "Edit8");
    find(c.Label12, "Label12");
    find(c.Edit6, "Edit6");
    find(c.Label13, "Label13");
    find(c.Edit7, "Edit7");
    find(c.Button4, "Button4");
    return c;
}

// fields is indexed by TextField and boxes by Box, so their order must follow those enums. The
// combo box's edit is its line edit, which holds its text.
SettingsView::SettingsView(const SettingsControls& controls, UnitSession& unit,
                           const std::uint16_t& version, Clock& pauses, QWidget* boxOwner)
    : c(controls),
      session(unit),
      firmwareVersion(version),
      clock(pauses),
      owner(boxOwner),
      fields{{
          {c.Edit1, c.Edit1, &kTachographConstant},
          {c.Edit2, c.Edit2, &kSpeedLimit},
          {c.ComboBox3, c.ComboBox3->lineEdit(), &kTachometerRatio},
          {c.Edit3, c.Edit3, &kSpeedGainKd},
          {c.Edit4, c.Edit4, &kWarmIdleSpeed},
          {c.Edit5, c.Edit5, &kWarmPedalCorrection},
          {c.Edit8, c.Edit8, &kRackGainKp},
      }},
      boxes{{
          {c.CheckBox1, &kDoorPedalLock},
          {c.CheckBox2, &kCabSpeedControl},
          {c.CheckBox3, &kEngineBaySpeedControl},
          {c.CheckBox4, &kCanSetting},
          {c.CheckBox5, &kPedal2Enabled},
          {c.CheckBox6, &kSpeedLimiterOn},
      }} {
    // Typed text stays as typed: an inline completion would fill in a list
    // item after the first digit and swallow the point typed next.
    c.ComboBox3->setCompleter(nullptr);
    // eventFilter tells the targets apart by comparing watched with control and edit, so the same
    // event type can act differently on each.
    for (const TextFieldControl& field : fields) {
        field.control->installEventFilter(this);
        if (field.edit != field.control) {
            // The combo box's own line edit takes the double clicks.
            field.edit->installEventFilter(this);
        }
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Each box's index is captured so Click finds its BoxControl. clicked fires only on user
        // clicks, so setChecked in ShowValue writes nothing back.
        connect(boxes[i].box, &QCheckBox::clicked, this, [this, i] { Click(static_cast<Box>(i)); });
    }
    connect(c.Button4, &QPushButton::clicked, this, &SettingsView::Button4Click);
}

// For a plain line edit, control and edit are the same object, so the filter is removed from it
// twice; Qt ignores the second removal.
SettingsView::~SettingsView() {
    for (const TextFieldControl& field : fields) {
        field.control->removeEventFilter(this);
        field.edit->removeEventFilter(this);
    }
}

void SettingsView::SetHooks(Hooks newHooks) {
    hooks = std::move(newHooks);
}

void SettingsView::SessionStarted() {
    answered = {};
    settingsReadTold = false;
}

// Reports at most once per session. A word not yet answered comes through as nothing in the
// values.
void SettingsView::ConnectReadsDone() {
    if (settingsReadTold) {
        return;
    }
    settingsReadTold = true;
    if (hooks.settingsRead) {
        hooks.settingsRead(UnitValues());
    }
}

SettingValues SettingsView::UnitValues() const {
    SettingValues values;
    const auto words = SettingWords();
    for (std::size_t i = 0; i < words.size(); ++i) {
        // An unanswered word stays empty rather than reporting whatever its buffer holds.
        if (answered[i]) {
            values[i] = LoadUnsigned16(*words[i].object);
        }
    }
    return values;
}

// Marks a setting word answered, then shows the value in the first matching control. Returning
// false tells the dispatch that the pair is not a settings value.
bool SettingsView::ShowValue(std::uint16_t object, std::uint16_t offset) {
    if (const std::optional<std::size_t> word = SettingWordIndex(object, offset)) {
        answered[*word] = true;
    }
    // The tachograph constant: the buffer keeps the unit's value, so each
    // answer is multiplied once, however many arrive in a row.
    if (Is(kTachographConstant, object, offset)) {
        Enable({c.Edit1, c.Label1}, true);
        c.Edit1->setText(QString::fromStdString(
            TachographText(LoadUnsigned16(kTachographConstant), firmwareVersion)));
        return true;
    }

    struct ShownText {
        const DataObject& object;
        QLineEdit* edit;
        QLabel* label;  // enabled with the field; null: the field's enabling lies elsewhere
    };
    // Edit6 and Edit7 show the idle speed and the pedal correction, which are not setting words.
    // They are shown and enabled here but never marked answered or written.
    const ShownText texts[] = {
        {kSpeedLimit, c.Edit2, nullptr},  // enabled by 1101, 0
        {kTachometerRatio, c.ComboBox3->lineEdit(), c.Label3},
        {kSpeedGainKd, c.Edit3, c.Label9},
        {kRackGainKp, c.Edit8, c.Label4},
        {kWarmIdleSpeed, c.Edit4, c.Label10},
        {kWarmPedalCorrection, c.Edit5, c.Label11},
        {kPedalCorrection, c.Edit7, c.Label13},
        {kIdleSpeed, c.Edit6, c.Label12},
    };
    for (const ShownText& shown : texts) {
        if (Is(shown.object, object, offset)) {
            if (shown.label != nullptr) {
                // The combo box is enabled as a whole, not only its line edit.
                QWidget* control = shown.edit == c.ComboBox3->lineEdit()
                                       ? static_cast<QWidget*>(c.ComboBox3)
                                       : shown.edit;
                Enable({control, shown.label}, true);
            }
            shown.edit->setText(ValueText(shown.object));
            return true;
        }
    }

    // Flags: a box (if any) shows the value, and the controls that depend on
    // it follow. Only the speed limiter counts exactly 1 as on.
    struct ShownFlag {
        const DataObject& object;
        QCheckBox* box;
        bool onlyOne;
        QWidget* dependent[2];
    };
    const ShownFlag flags[] = {
        {kDoorPedalLock, c.CheckBox1, false, {}},
        {kCabSpeedControl, c.CheckBox2, false, {}},
        {kEngineBaySpeedControl, c.CheckBox3, false, {}},
        {kCanSetting, c.CheckBox4, false, {}},
        {kSpeedLimiterOn, c.CheckBox6, true, {c.Label2, c.Edit2}},
        {kPedal1Enabled, nullptr, false, {c.Label7, c.Button5}},
        {kPedal2Enabled, c.CheckBox5, false, {c.Label14, c.Button7}},
    };
    for (const ShownFlag& flag : flags) {
        if (!Is(flag.object, object, offset)) {
            continue;
        }
        // Example: a speed limiter word of 2 leaves CheckBox6 unchecked and disables Label2 and
        // Edit2, while a door lock word of 2 checks CheckBox1.
        const std::uint16_t value = LoadUnsigned16(flag.object);
        const bool on = flag.onlyOne ? value == 1 : value != 0;
        // Dependents follow the value even without a box: pedal 1 has none but still enables or
        // disables Label7 and Button5.
        for (QWidget* dependent : flag.dependent) {
            if (dependent != nullptr) {
                dependent->setEnabled(on);
            }
        }
        if (flag.box != nullptr) {
            flag.box->setEnabled(true);
            flag.box->setChecked(on);
        }
        return true;
    }
    return false;
}

QString SettingsView::FieldText(TextField field) const {
    return fields[static_cast<std::size_t>(field)].edit->text();
}

void SettingsView::Write(const DataObject& object, std::uint16_t value) {
    // The value goes into the field's buffer, as the design keeps it, and
    // the request takes its own copy of the two bytes when it is queued.
    StoreUnsigned16(object, value);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF),
                                   static_cast<std::uint8_t>(value >> 8)};
    session.WriteQueued(object, bytes);
}

void SettingsView::ReadBack(const DataObject& object) {
    session.ReadQueued(object);
}

// Text the rule rejects writes nothing, but the read back still runs, so the field returns to the
// unit's value when the answer arrives.
void SettingsView::Exit(TextField field) {
    const DataObject& object = *fields[static_cast<std::size_t>(field)].object;
    const std::optional<std::uint16_t> value =
        FieldValue(RuleOf(field), FieldText(field).toStdString(), firmwareVersion);
    if (value) {
        Write(object, *value);
    }
    ReadBack(object);
}

// key is both input and output. Enter writes the field and Escape asks for the unit's value again,
// then the filter decides what the key becomes, where 0 swallows it. The filter is told whether
// the text already holds a point.
void SettingsView::KeyPress(TextField field, char16_t& key) {
    if (key == 13) {
        Exit(field);
    } else if (key == 27) {
        ReadBack(*fields[static_cast<std::size_t>(field)].object);
    }
    key = FilterTypedCharacter(key, FieldText(field).contains(u'.')).value_or(0);
}

void SettingsView::Click(Box which) {
    const BoxControl& box = boxes[static_cast<std::size_t>(which)];
    // The box's state after the click is written as 1 or 0, and the read back brings the unit's
    // own value for ShowValue to show.
    Write(*box.object, box.box->isChecked() ? 1 : 0);
    ReadBack(*box.object);
}

// Returns true when nothing is lost: no settings field has focus, or write is true and the field
// is written as on a normal exit. With write false, a typed and unwritten edit is discarded and
// false is returned.
bool SettingsView::LeaveFocusedField(bool write) {
    const QWidget* focus = QApplication::focusWidget();
    TextField field{};
    const TextFieldControl* control = focus != nullptr ? FieldOf(focus, field) : nullptr;
    if (control == nullptr) {
        return true;
    }
    if (write) {
        Exit(field);
        return true;
    }
    // The field shows the unit's value again rather than a value the unit
    // never took.
    const bool typed = control->edit->isModified();
    // setText clears isModified, so only typing since the last shown value counts.
    if (typed) {
        ShowValue(control->object->object, control->object->offset);
    }
    return !typed;
}

void SettingsView::Button4Click() {
    // The store is skipped only when an aboutToStore hook exists and returns false.
    SaveSettings(session, clock, owner,
                 [this] { return !hooks.aboutToStore || hooks.aboutToStore(); });
}

const SettingsView::TextFieldControl* SettingsView::FieldOf(const QObject* watched,
                                                            TextField& field) const {
    // Matches either the outer control or the combo box's line edit, and reports the field as its
    // index in fields.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (watched == fields[i].control || watched == fields[i].edit) {
            field = static_cast<TextField>(i);
            return &fields[i];
        }
    }
    return nullptr;
}

// Returns true only when KeyPress changed the character: 0 swallows the key, and any other value
// is inserted in its place. An unchanged character, Enter and Escape included, still reaches the
// control after KeyPress has acted.
bool SettingsView::FilterKey(TextField field, QKeyEvent& event) {
    // Copying and selecting change nothing and are left to the control.
    if (event.matches(QKeySequence::Copy) || event.matches(QKeySequence::SelectAll)) {
        return false;
    }
    const std::optional<char16_t> typed = TypedCharacter(event);
    if (!typed) {
        return false;
    }
    char16_t key = *typed;
    KeyPress(field, key);
    if (key == *typed) {
        return false;
    }
    if (key != 0) {
        // A "," typed as ".".
        fields[static_cast<std::size_t>(field)].edit->insert(QString(QChar(key)));
    }
    return true;
}

bool SettingsView::eventFilter(QObject* watched, QEvent* event) {
    TextField field{};
    const TextFieldControl* control = FieldOf(watched, field);
    if (control == nullptr) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusOut: {
            // Leaving the field for another control. The window losing
            // activation (a message box, another program), the combo box's
            // list opening or the menu bar taking the keys is not leaving.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Only the outer control's focus loss counts; the combo box's inner line edit losing
            // focus is ignored.
            if (watched == control->control && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason) {
                Exit(field);
            }
            return false;
        }
        // A double click acts like leaving the field: the text is written and read back, and the
        // event still reaches the edit.
        case QEvent::MouseButtonDblClick:
            if (watched == control->edit) {
                Exit(field);
            }
            return false;
        case QEvent::KeyPress:
            if (watched == control->control) {
                return FilterKey(field, *static_cast<QKeyEvent*>(event));
            }
            return false;
        default:
            return false;
    }
}

}  // namespace varnok
