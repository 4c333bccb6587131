/*
 * Keeps a mutex-guarded table of store models by name for the whole process, and opens a SQLite
 * file in the shape of one of them. A model is registered, looked up by name and handed to a
 * coordinator, which passes its schema and probes on to the Database it owns. A context shares
 * ownership of that coordinator.
 */
#include "platform/store/ManagedStore.h"

#include <map>
#include <mutex>
#include <utility>

namespace plat {

namespace {

struct Models {
    std::mutex mu;
    std::map<std::string, std::shared_ptr<const ManagedObjectModel>, std::less<>> byName;
};

Models& models() {
    static Models* m = new Models;  // registrations run before main and lookups after it ends
    return *m;
}

}  // namespace

ManagedObjectModel::ManagedObjectModel(std::string name, std::string schema, std::vector<std::string> probes)
    : name_(std::move(name)), schema_(std::move(schema)), probes_(std::move(probes)) {}

bool ManagedObjectModel::registerModel(std::shared_ptr<const ManagedObjectModel> model) {
    if (!model) return false;
    auto& m = models();
    std::lock_guard lock(m.mu);
    // std::move is only a cast; the pointer is emptied inside the assignment, after model->name()
    // has been read for the key.
    m.byName[model->name()] = std::move(model);
    return true;
}

std::shared_ptr<const ManagedObjectModel> ManagedObjectModel::named(std::string_view name) {
    auto& m = models();
    std::lock_guard lock(m.mu);
    auto it = m.byName.find(name);
    return it == m.byName.end() ? nullptr : it->second;
}

PersistentStoreCoordinator::PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model)
    : model_(std::move(model)) {}

bool PersistentStoreCoordinator::addSQLiteStore(const std::string& path, std::string* error) {
    if (!model_) {
        if (error) *error = "no model to open the store with";
        return false;
    }
    path_ = path;
    return db_.openStore(path, model_->schema(), model_->probes(), error);
}

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : coordinator_(std::move(coordinator)) {}

}  // namespace plat
