// The model knows nothing of pictures or windows.
#include <QImage>
