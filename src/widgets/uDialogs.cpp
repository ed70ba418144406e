#include "uDialogs.h"
#include "uAppWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace {

QWidget* DialogParent()
{
    // Over the modal box or window in front, else over the active window.
    // Right after a box closes no window may be active yet: a box without
    // an owner would then open below the stage, which stays above all other
    // windows in full screen, and the next key would answer it unseen.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* stage = AppWindows().frmMain;
    return stage && stage->isVisible() ? stage : nullptr;
}

TBoxPlacement g_boxPlacement;

// A message box that takes its place from the installed placement once its
// final size is known, before the system shows it.
class TPlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (!g_boxPlacement)
            return;
        if (const std::optional<QPoint> at = g_boxPlacement(parentWidget(), size()))
            move(*at);
    }
};

// Captions are given in full: the windows of the program carry no suffix
// added by the system, so a box reads exactly "完成", "确认" or "错误".
int ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
            const QString& detail = QString())
{
    TPlacedMessageBox box(icon, caption, text, buttons, DialogParent());
    box.setDefaultButton(defaultButton);
    // Behind the box's "显示详细信息" button.
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    KeepAboveOwner(&box);
    return box.exec();
}

class TWidgetMsgSink final : public TMsgSink {
public:
    void ShowDone(const QString& text) override
    {
        ShowBox(QMessageBox::Information, QStringLiteral("完成"), text, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool AskConfirm(const QString& text, TDefaultButton Default) override
    {
        return ShowBox(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No,
                       Default == TDefaultButton::Yes ? QMessageBox::Yes : QMessageBox::No)
            == QMessageBox::Yes;
    }
    void ShowError(const QString& text) override
    {
        ShowBox(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void ShowMessage(const QString& text) override
    {
        // The plain box: the program's title, the text and OK, no icon.
        ShowBox(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void ShowErrorDetail(const QString& text, const QString& detail) override
    {
        ShowBox(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, QMessageBox::Ok, detail);
    }
    void ShowMessageDetail(const QString& text, const QString& detail) override
    {
        ShowBox(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, QMessageBox::Ok, detail);
    }
};

class TWidgetDialogSink final : public TDialogSink {
public:
    QString GetSaveFileName(const QString& filter, const QString& defaultSuffix, const QString& initialName) override
    {
        QFileDialog dialog(DialogParent());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(defaultSuffix);
        // A name typed without extension takes the extension of the file
        // type chosen in the dialog.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosen);
            if (m.hasMatch())
                dialog.setDefaultSuffix(m.captured(1));
        });
        // The program asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.selectFile(initialName);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    QString GetOpenFileName(const QString& caption, const QString& filter) override
    {
        QFileDialog dialog(DialogParent(), caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        QInputDialog dialog(DialogParent());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.textValue();
        return true;
    }
};

TWidgetMsgSink g_widgetMessages;
TWidgetDialogSink g_widgetDialogs;
TDialogSink* g_dialogs = nullptr;

} // namespace

void SetDialogSink(TDialogSink* sink) { g_dialogs = sink; }
TDialogSink& DialogSink() { return g_dialogs ? *g_dialogs : g_widgetDialogs; }
void InstallWidgetMessageBoxes() { SetMsgSink(&g_widgetMessages); }
void KeepAboveOwner(QWidget* Dialog)
{
    bool above = false;
    for (QWidget* owner = Dialog->parentWidget(); owner && !above; owner = owner->parentWidget())
        above = owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (Dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const bool visible = Dialog->isVisible();
    Dialog->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (visible)
        Dialog->show();
}

void SetBoxPlacement(TBoxPlacement Placement) { g_boxPlacement = std::move(Placement); }
