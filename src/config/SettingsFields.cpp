/*
 * Builds the input controls of the settings pages and keeps them tied to the settings folder. Each
 * Camp_ method places the control, loads its value through the given registry object and only then
 * connects the change handler, so loading does not trigger a write. Bind leaves the key on the
 * control as a property; the handlers read it back through TagString, so one handler serves all
 * the fields of its type. Handlers write through the static TAPIRegistry setters, not through the
 * registry object used for loading, which need not outlive the call.
 */
#include "config/SettingsFields.h"

#include "base/APIRegistry.h"
#include "base/Exception.h"
#include "base/Parameters.h"
#include "canvas/Msg.h"
#include "canvas/PlainText.h"
#include "canvas/SettingsSave.h"
#include "config/Crypt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QToolButton>

namespace {

const int LabelHeight = 17;
const int FieldBelowLabel = 18;
const int FieldHeight = 22;
const int MinutesPerDay = 24 * 60;

// Places the optional label and answers where the field goes.
int FieldTop(QWidget *parent, const QString &label, int x, int y, int width)
{
    // With y = 100, a labelled field starts at 118; without a label it takes the label's place at
    // 100, leaving no gap.
    if (label.isEmpty())
        return y;
    auto *caption = PlainLabel(label, parent);
    caption->setGeometry(x, y, width, LabelHeight);
    return y + FieldBelowLabel;
}

template <typename TField> TField *Bind(TField *field, const QString &key, int x, int y, int width)
{
    // The object name lets other code find the control with findChild, as TDemo does for the
    // password field; the property is what the change handlers use as the key to write to.
    field->setObjectName(key);
    field->setProperty("TagString", key);
    field->setGeometry(x, y, width, FieldHeight);
    return field;
}

// A change handler runs inside the event loop: a failure is shown there, not thrown through it.
template <typename TWrite> void Storing(TWrite write)
{
    try {
        write();
    } catch (const std::exception &e) {
        TMsg::ShowError(QString::fromUtf8(e.what()));
    }
}

int MinutesOf(QTime time)
{
    // Seconds are dropped: 08:30 gives 8 * 60 + 30 = 510, the number Camp_Hora splits again when
    // it loads.
    return time.hour() * 60 + time.minute();
}

} // namespace

TEditNumeric::TEditNumeric(QWidget *parent) : QLineEdit(parent)
{
    // The star also accepts an empty text, so the field can be cleared. A validator filters user
    // input only; setText goes past it.
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
}

QString TSettingsFields::TagString(const QWidget *field)
{
    return field->property("TagString").toString();
}

int TSettingsFields::Tag(const QWidget *field)
{
    return field->property("Tag").toInt();
}

QLineEdit *TSettingsFields::Camp_Text(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                      const QString &key, const QString &_default, int x, int y, int width,
                                      bool password)
{
    const int top = FieldTop(parent, label, x, y, width);
    QLineEdit *edit = Bind(new QLineEdit(parent), key, x, top, width);
    // Camp_Text_ChangeTracking has only the edit to go by, so the tag tells it whether to encode
    // the text before storing it.
    edit->setProperty("Tag", password ? 1 : 0);
    const QString stored = reg.ReadString(key);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        // The button must be a direct child of the edit, because TogglePasswordShown finds the
        // edit as the button's parent.
        auto *show = new QToolButton(edit);
        show->setObjectName(key + "-show");
        show->setGeometry(width - 22, 0, 22, FieldHeight);
        show->setText("*");
        show->setCursor(Qt::ArrowCursor);
        // Without this a click would take the focus, and the cursor, out of the edit.
        show->setFocusPolicy(Qt::NoFocus);
        // Keeps the text clear of the button, which covers the last 22 pixels: at a width of 200
        // it starts at 178 and the text ends by 176.
        edit->setTextMargins(0, 0, 24, 0);
        QObject::connect(show, &QToolButton::clicked, show, [show] { TogglePasswordShown(show); });
        // An empty value means that nothing is stored, so it skips the decoding and lets the
        // default below take over.
        edit->setText(stored.isEmpty()
                          ? stored
                          : TCrypt::DecodeStoredPassword(stored, TCrypt::PasswordSecurityString()));
    } else {
        edit->setText(stored);
    }
    if (edit->text().isEmpty())
        edit->setText(_default);
    // Connected after both setText calls; earlier, merely opening the page would store the loaded
    // text or the default.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { Camp_Text_ChangeTracking(edit); });
    return edit;
}

void TSettingsFields::Camp_Text_ChangeTracking(QLineEdit *edit)
{
    Storing([edit] {
        const QString text = edit->text();
        // Runs at each change of the text, so every keystroke is stored at once and there is no
        // later step that saves the field.
        TAPIRegistry::SetString(
            SettingsFolder, TagString(edit),
            Tag(edit) == 1 ? TCrypt::EncodeStoredPassword(text, TCrypt::PasswordSecurityString()) : text);
    });
}

TEditNumeric *TSettingsFields::Camp_Numeric(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                            const QString &key, const QString &_default, int x, int y,
                                            int width, int max_length)
{
    const int top = FieldTop(parent, label, x, y, width);
    TEditNumeric *edit = Bind(new TEditNumeric(parent), key, x, top, width);
    // Tag 0 marks plain text for Camp_Text_ChangeTracking, which this field shares with Camp_Text.
    edit->setProperty("Tag", 0);
    // The limit also cuts texts set by code: with a max_length of 4, a stored 12345 is shown as
    // 1234.
    edit->setMaxLength(max_length);
    edit->setText(reg.ReadString(key));
    if (edit->text().isEmpty())
        edit->setText(_default);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { Camp_Text_ChangeTracking(edit); });
    return edit;
}

QCheckBox *TSettingsFields::Camp_Bool(TAPIRegistry &reg, QWidget *parent, const QString &text,
                                      const QString &key, bool _default, int x, int y, int width)
{
    QCheckBox *check = Bind(new QCheckBox(text, parent), key, x, y, width);
    try {
        check->setChecked(reg.ReadBool(key));
    } catch (const Exception &) {
        check->setChecked(_default);
        // The handler is not connected yet, so setChecked stores nothing and the default has to be
        // written here. This write is why the method takes a registry object that is not const.
        TSettingsSave::Try([&] { reg.WriteBool(key, _default); });
    }
    QObject::connect(check, &QCheckBox::toggled, check, [check] { Camp_Bool_Change(check); });
    return check;
}

void TSettingsFields::Camp_Bool_Change(QCheckBox *check)
{
    Storing([check] { TAPIRegistry::SetBool(SettingsFolder, TagString(check), check->isChecked()); });
}

QTimeEdit *TSettingsFields::Camp_Hora(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                      const QString &key, QTime _default, QTime minimum, int x, int y,
                                      int width)
{
    const int top = FieldTop(parent, label, x, y, width);
    QTimeEdit *time = Bind(new QTimeEdit(parent), key, x, top, width);
    time->setDisplayFormat("HH:mm");
    QTime shown = _default;
    try {
        const int minutes = reg.ReadInteger(key);
        // 510 becomes 08:30. The bound keeps out 1440 and above, as QTime(24, 0) is not a valid
        // time; such a value, like a negative one, leaves the default shown.
        if (minutes >= 0 && minutes < MinutesPerDay)
            shown = QTime(minutes / 60, minutes % 60);
    } catch (const Exception &) {
        // Not stored yet, or not a number: the default is only shown.
    }
    // The minimum is not applied here: an earlier stored time is shown as it is until the user
    // changes it.
    time->setTime(shown);
    QObject::connect(time, &QTimeEdit::timeChanged, time,
                     [time, minimum] { Camp_Hora_Change(time, minimum); });
    return time;
}

void TSettingsFields::Camp_Hora_Change(QTimeEdit *time, QTime minimum)
{
    if (time->time() < minimum) {
        time->setTime(minimum); // runs this handler again, which stores the minimum
        // The nested call has already stored the minimum; going on would store it a second time.
        return;
    }
    Storing([time] { TAPIRegistry::SetInteger(SettingsFolder, TagString(time), MinutesOf(time->time())); });
}

QComboBox *TSettingsFields::Camp_Combobox(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                          const QString &key, const QString &list, const QString &_default,
                                          int x, int y, int width)
{
    const int top = FieldTop(parent, label, x, y, width);
    QComboBox *combo = Bind(new QComboBox(parent), key, x, top, width);
    combo->addItems(list.split(';'));
    // findText answers -1 for a text that is not in the list, for example a stored choice that is
    // no longer offered. If the default is not there either, index -1 leaves the combo with no
    // selection.
    int selected = combo->findText(reg.ReadString(key), Qt::MatchExactly);
    if (selected < 0)
        selected = combo->findText(_default, Qt::MatchExactly);
    combo->setCurrentIndex(selected);
    // Filling an empty combo selects its first item, so a connection made before addItems would
    // overwrite the stored choice with that item.
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { Camp_Combobox_Change(combo); });
    return combo;
}

void TSettingsFields::Camp_Combobox_Change(QComboBox *combo)
{
    Storing([combo] { TAPIRegistry::SetString(SettingsFolder, TagString(combo), combo->currentText()); });
}

void TSettingsFields::TogglePasswordShown(QToolButton *button)
{
    // A null button, or one whose parent is not a line edit, is ignored.
    auto *edit = button ? qobject_cast<QLineEdit *>(button->parentWidget()) : nullptr;
    if (!edit)
        return;
    const bool masked = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
}
