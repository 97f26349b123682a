#pragma once

#include <QDialog>

// Who publishes the client, its version, the legal links and the way to the licence texts.
class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);

private:
    Q_DISABLE_COPY(AboutDialog)
};
