/*
 * Gives the working copy templates their few calls into AppStore: the header only forward-declares
 * that class, and these forwarders, compiled here where it is complete, spare it the include.
 */
#include "store/working_copy.h"

#include "store/app_store.h"

namespace corvane {

void followStore(AppStore *store, QObject *receiver, std::function<void()> call)
{
    QObject::connect(store, &AppStore::changed, receiver, std::move(call));
}

EditJournal &journalOf(AppStore *store)
{
    return store->journal();
}

RecoveredEdits &recoveredOf(AppStore *store)
{
    return store->recoveredEdits();
}

const Clock &clockOf(const AppStore *store)
{
    return store->clock();
}

bool storeChangeFromElsewhere(const AppStore *store)
{
    return store && store->changeFromElsewhere();
}

} // namespace corvane
