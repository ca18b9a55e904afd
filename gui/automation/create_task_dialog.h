#pragma once
// The first page of the task wizard; 1003 would mean that a task was
// created. Comes in a later version: for now a placeholder.
#include "automation/task_setting.h"
#include "gui/widgets/placeholder_dialog.h"

class CDCreateTask1 : public PlaceholderDialog {
    Q_OBJECT
public:
    // `existing` is the task to modify or view (null for a new one); the
    // wizard never writes into it.
    explicit CDCreateTask1(QWidget* parent = nullptr, const TASK_SETTING* existing = nullptr);
};
