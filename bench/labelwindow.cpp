// Reference for start-up and memory: the cheapest main window that draws text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Result")));
    window.resize(400, 300);
    window.show();
    return app.exec();
}
