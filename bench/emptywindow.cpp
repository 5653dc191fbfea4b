// Reference for start-up and memory: the cheapest main window of the same size.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(400, 300);
    window.show();
    return app.exec();
}
