#pragma once

#include <QLineEdit>
#include <QString>
#include <QTime>

class QCheckBox;
class QComboBox;
class QTimeEdit;
class QToolButton;
class QWidget;
class TAPIRegistry;

// An edit that takes digits only; anything else typed or pasted is dropped.
class TEditNumeric : public QLineEdit
{
    Q_OBJECT
public:
    explicit TEditNumeric(QWidget *parent);
};

// The fields of the settings items. Each shows the value stored under its key (the control's
// objectName and its "TagString" property) and writes every change back to the settings folder.
// A label, when its text is not empty, sits at (x, y) and the field 18 below it.
class TSettingsFields
{
public:
    // A password field (Tag 1) is masked, has a show/hide button and is stored scrambled.
    // Empty after loading: shows the default, which is stored only once it is edited.
    static QLineEdit *Camp_Text(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                const QString &key, const QString &_default, int x, int y, int width,
                                bool password);
    static TEditNumeric *Camp_Numeric(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                      const QString &key, const QString &_default, int x, int y, int width,
                                      int max_length);
    // A value that cannot be read as a Boolean is replaced by the default at once.
    static QCheckBox *Camp_Bool(TAPIRegistry &reg, QWidget *parent, const QString &text, const QString &key,
                                bool _default, int x, int y, int width);
    // Stored as minutes since midnight; a change below the minimum is raised to it.
    static QTimeEdit *Camp_Hora(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                const QString &key, QTime _default, QTime minimum, int x, int y, int width);
    // The items are the parts of list between ";".
    static QComboBox *Camp_Combobox(const TAPIRegistry &reg, QWidget *parent, const QString &label,
                                    const QString &key, const QString &list, const QString &_default, int x,
                                    int y, int width);

    // The button's parent edit flips between masked and readable.
    static void TogglePasswordShown(QToolButton *button);

    static QString TagString(const QWidget *field);
    static int Tag(const QWidget *field);

private:
    static void Camp_Text_ChangeTracking(QLineEdit *edit);
    static void Camp_Bool_Change(QCheckBox *check);
    static void Camp_Hora_Change(QTimeEdit *time, QTime minimum);
    static void Camp_Combobox_Change(QComboBox *combo);
};
