#pragma once
// A time of day that behaves like a clock: stepping past :59 gives the next
// hour's :00 (and past 23:59 gives 00:00), stepping the hour past 23 gives
// 0, and a digit typed where the cursor sits in a full section starts that
// section afresh instead of being refused. The date, if any, is another
// control's business: the clock turns over without touching it.
#include <QTimeEdit>

class QKeyEvent;

class CClockTimeEdit : public QTimeEdit {
    Q_OBJECT
public:
    explicit CClockTimeEdit(QWidget* parent = nullptr);

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
