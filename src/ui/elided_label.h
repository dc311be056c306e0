// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QString>

// A one-line label that shows as much of its text as its width allows, cut
// with an ellipsis, and the whole text as its tooltip: a long message in a
// narrow place (the status bar beside its fixed fields) keeps its start
// readable and its end one hover away.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_full_text(const QString& text);
    QString full_text() const { return whole; }

    // As narrow as any width: the layout gives it what is left.
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString whole;
};
