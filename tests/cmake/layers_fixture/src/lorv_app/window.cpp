#include <QWindow>
