#pragma once

#include <QByteArray>

#include <string>
#include <vector>

namespace corvane {
class DataFolderRepository;
}

namespace corvane {

// A picture for the demonstration cases, drawn by whoever can paint.
struct DemoPhoto {
    QByteArray jpeg;
    int width = 0;
    int height = 0;
};

// Fills an empty folder with the sample company, six customers and six cases; the
// photos go to the first case's windows, the signature (PNG) to the signed quote.
void fillDemonstrationData(DataFolderRepository &repo, const std::string &industry,
                           const std::vector<DemoPhoto> &photos = {}, const QByteArray &signature = {});

} // namespace corvane
