// SPDX-License-Identifier: GPL-3.0-or-later
#include "src/platform/RecordStore.h"

#include "src/platform/Failure.h"

#include <atomic>

namespace tw {

namespace {

std::atomic<RecordStore *> installedStore{nullptr};

} // namespace

void setRecordStore(RecordStore *store) {
    installedStore.store(store);
}

RecordStore &recordStore() {
    RecordStore *store = installedStore.load();
    if (!store)
        throw Failure(FailureNumber::StoreFailure, "No record store is installed.");
    return *store;
}

} // namespace tw
