/*
 * Turns a filled measurement form into a window record and stores it with its photos.
 * measuredWindow() settles the identity of the window first, because saveMeasuredWindow() uses its
 * code to name the photo files and its id to find its place in the case. The photos are written
 * before the record is changed, so the saved window lists files that exist. Results come back
 * through the finished callback rather than a return value.
 */
#include "views/measure/measurement_save.h"

#include "model/errors.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"

namespace corvane::ui {

WindowItem measuredWindow(const MeasurementForm &form, const CaseRecord &record, const WindowItem *edited)
{
    const WindowItem fields = windowFromForm(form);
    WindowItem window = fields;
    if (!edited) {
        // A new item is made just for its id; everything else comes from the form.
        window.id = makeWindowItem().id;
        window.code = firstFreeItemCode(record.windows, "W");
        window.photos.clear();
        return window;
    }
    // The form does not decide these fields. Without copying them back, a changed window would
    // lose its identity and its stored photos.
    window.id = edited->id;
    window.code = edited->code;
    window.photos = edited->photos;
    window.extra = edited->extra;
    // Unticking the box keeps its sizes, as in the item editor.
    if (!fields.hasCurtainBox) {
        window.boxWidthCm = edited->boxWidthCm;
        window.boxDepthCm = edited->boxDepthCm;
    }
    return window;
}

void saveMeasuredWindow(AppStore *store, const CaseEntry &loaded, WindowItem window,
                        const std::vector<PickedFile> &photos,
                        std::function<void(std::optional<WindowItem>)> finished)
{
    // Without case files there is nowhere to write, and finished is called before this function
    // returns.
    const std::optional<CaseFiles> files = store->caseFiles();
    if (!files) {
        finished(std::nullopt);
        return;
    }
    std::vector<FileToStore> toStore;
    // The window's code goes in front of the file name: for code W3, door.jpg becomes W3_door.jpg.
    for (const PickedFile &photo : photos)
        toStore.push_back({photo, qs(window.code) + u'_' + photo.fileName});
    // The callback below runs after the files are written, when the caller's entry may no longer
    // be there, so it works on copies of the record, folder and window.
    const CaseRecord record = loaded.record;
    storeCaseFiles(
        store, *files, loaded.folder, QStringLiteral("photos"), std::move(toStore), false,
        [store, record, folder = loaded.folder, window, finished](std::vector<StoredFile> stored) mutable {
            QStringList written;
            for (const StoredFile &file : stored) {
                CaseAttachment photo = makeAttachment(u8s(file.relativePath), u8s(file.picked.fileName),
                                                      u8s(file.picked.mimeType), file.picked.size,
                                                      store->clock().timestamp());
                photo.note = "快速丈量現場照片";
                photo.category = "front";
                photo.width = 0;
                photo.height = 0;
                // New photos go after those the window already had, and the relative paths are
                // collected so that a failed save can undo the files.
                window.photos.push_back(photo);
                written << file.relativePath;
            }
            try {
                // No case editor is open beside this screen: the change goes onto the
                // version the form was filled against.
                saveCaseFilesChange(
                    *store, nullptr, qs(record.id), folder, written,
                    [&](CaseRecord &r) {
                        // Matching is by id: a window found in r is replaced whole, and one that
                        // is not there is appended, whether it was new or edited.
                        auto it = std::find_if(r.windows.begin(), r.windows.end(),
                                               [&](const WindowItem &w) { return w.id == window.id; });
                        if (it != r.windows.end())
                            *it = window;
                        else
                            r.windows.push_back(window);
                        // The order items are derived from r.windows, so this has to follow the
                        // change above.
                        r.windowOrderItems = syncOrderItems(r.windows, r.windowOrderItems, &expandCurtainOrderItems);
                    },
                    &record);
            } catch (const std::exception &) {
                // The store has told the user; the form and the picked photos stay, the
                // files written for them are gone again.
                finished(std::nullopt);
                return;
            }
            // This stands outside the try block, so an exception from the callback is not taken
            // for a failed save. The window passed on includes the new photos.
            finished(window);
        },
        [store, finished](const QString &message) {
            store->notify(message.isEmpty() ? QStringLiteral("儲存失敗，請保留輸入並重試") : message,
                          QStringLiteral("error"));
            finished(std::nullopt);
        });
}

} // namespace corvane::ui
