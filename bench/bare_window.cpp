// The start-up peer: a bare Qt window showing one label, ended the way the program's
// --quit-when-shown ends (after its first drawing, without tidying up).
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("案務簿"));
    label.resize(960, 640);
    label.show();
    QTimer::singleShot(0, &label, [&] {
        QTimer::singleShot(0, &label, [&] {
            label.repaint();
            std::fflush(nullptr);
            std::_Exit(0);
        });
    });
    return app.exec();
}
