#pragma once

#include <QMainWindow>

// The project window. It starts empty; the panes are added as the features that fill them land.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};
