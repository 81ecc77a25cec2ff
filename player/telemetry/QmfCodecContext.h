// What one telemetry session's writer and reader share: the writer's
// reference tables, the reader's read tables, the class registry and an
// optional dictionary factory. The context does not own them; the session
// (or an array's private context) does.
#pragma once

namespace player {

class QmfClassRegistry;
class QmfDictionary;
class QmfReadTables;
class QmfReferenceTables;

// Makes the dictionaries a reader decodes; without one readers make a plain
// QmfDictionary.
class QmfDictionaryFactory {
public:
    virtual ~QmfDictionaryFactory() = default;
    virtual QmfDictionary* newDictionary(bool weakKeys) = 0;
};

class QmfCodecContext {
public:
    QmfCodecContext(QmfReferenceTables* references, QmfReadTables* reads, QmfClassRegistry* registry,
                    QmfDictionaryFactory* dictionaries = nullptr)
        : references_(references), reads_(reads), registry_(registry), dictionaries_(dictionaries) {}
    virtual ~QmfCodecContext() = default;
    // A new context holding the same four pointers.
    virtual QmfCodecContext* clone() const { return new QmfCodecContext(*this); }

    QmfReferenceTables* referenceTables() const { return references_; }
    QmfReadTables* readTables() const { return reads_; }
    QmfClassRegistry* classRegistry() const { return registry_; }
    QmfDictionaryFactory* dictionaryFactory() const { return dictionaries_; }
    void setReferenceTables(QmfReferenceTables* tables) { references_ = tables; }
    void setReadTables(QmfReadTables* tables) { reads_ = tables; }

private:
    QmfReferenceTables* references_;
    QmfReadTables* reads_;
    QmfClassRegistry* registry_;
    QmfDictionaryFactory* dictionaries_;
};

} // namespace player
