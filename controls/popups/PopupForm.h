// PopupForm: what the library's popup forms share. A frameless modal dialog the size of its
// background image (drawn opaque at 0, 0), Escape closing it with kResultCancel, and a caption
// label with a sunken border.
//
// Subclasses lay their VQButtons over the boxes drawn in the background. GUI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>

class QLabel;

namespace Varnel {

class PopupForm : public QDialog {
    Q_OBJECT

public:
    // The margin and gap in pixels of the forms' layouts.
    static constexpr int ButtonOffset = 8;
    // From one column of buttons to the next: a button's width (61) and the gap, less the pixel
    // the neighbours share.
    static constexpr int ButtonColumnStep = 61 + ButtonOffset - 1;  // 68

    // Centres the form over `control` (its owner on the screen; nullptr: where it is) and runs it
    // modally; the result it closed with (kResultCancel when it was deleted while open).
    int ExecOver(QWidget* control);

    // Escape and a close request end the form with kResultCancel.
    void reject() override;

protected:
    PopupForm(const QString& backgroundName, QWidget* parent);

    // A caption label with a sunken border at `rect`, aligned as given.
    QLabel* AddLabel(const QRect& rect, Qt::Alignment alignment, const QString& text);

    void paintEvent(QPaintEvent* event) override;

    QPixmap _backGroundBmp;
};

}  // namespace Varnel
