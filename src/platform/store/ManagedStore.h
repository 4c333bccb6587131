#pragma once
// A local store in the three parts the application's code names: the model
// (the store's shape under a name, registered by the code that owns it as
// nibs are), the coordinator that opens one SQLite file of that shape, and
// the context the code works through, bound to the main run loop.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/Database.h"

namespace plat {

class ManagedObjectModel {
public:
    // schema: its tables, SQL without outside values; probes: statements a
    // file must be able to run to count as a store of this shape.
    ManagedObjectModel(std::string name, std::string schema, std::vector<std::string> probes);
    const std::string& name() const { return name_; }
    const std::string& schema() const { return schema_; }
    const std::vector<std::string>& probes() const { return probes_; }

    // Makes the model known under its name; a later one of the same name
    // takes its place. Returns true, so a registration can stand at namespace scope.
    static bool registerModel(std::shared_ptr<const ManagedObjectModel> model);
    // The model known under the name, or null.
    static std::shared_ptr<const ManagedObjectModel> named(std::string_view name);

private:
    std::string name_, schema_;
    std::vector<std::string> probes_;
};

class PersistentStoreCoordinator {
public:
    explicit PersistentStoreCoordinator(std::shared_ptr<const ManagedObjectModel> model);
    const std::shared_ptr<const ManagedObjectModel>& managedObjectModel() const { return model_; }

    // Opens the SQLite store at path in the model's shape (a file of another
    // shape or a damaged one is kept aside and a fresh store made). False,
    // with the cause in error, when no store could be opened there.
    bool addSQLiteStore(const std::string& path, std::string* error = nullptr);
    bool hasStore() const { return db_.isOpen(); }
    const std::string& storePath() const { return path_; }
    // The open store.
    Database& database() { return db_; }

private:
    std::shared_ptr<const ManagedObjectModel> model_;
    std::string path_;
    Database db_;
};

class ManagedObjectContext {
public:
    explicit ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    const std::shared_ptr<PersistentStoreCoordinator>& persistentStoreCoordinator() const { return coordinator_; }
    // Every change is committed as it is made, so nothing is ever left unsaved.
    bool hasChanges() const { return false; }
    bool save() { return coordinator_ && coordinator_->hasStore(); }

private:
    std::shared_ptr<PersistentStoreCoordinator> coordinator_;
};

}  // namespace plat
