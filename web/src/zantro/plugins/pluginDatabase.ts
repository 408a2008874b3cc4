// The page's own store of installed plug-in packages: IndexedDB database
// "vorlix-zantro-plugins", object store "packages" keyed by `id`. Each
// operation opens the database, runs one transaction and closes it again;
// its result counts only once the transaction has completed.

export interface PluginPackageRecord {
  id: string;
  bytes: Uint8Array;
  enabled: boolean;
  installedAt: number;
}

export const pluginDatabaseName = "vorlix-zantro-plugins";
const storeName = "packages";
const databaseVersion = 1;

const failure = (cause: unknown, fallback: string): Error =>
  cause instanceof Error || (cause && typeof cause === "object" && "message" in cause && (cause as Error).message)
    ? (cause as Error)
    : new Error(fallback);

function openDatabase(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(pluginDatabaseName, databaseVersion);
    } catch (error) {
      reject(failure(error, "Could not open plugin storage."));
      return;
    }
    let blocked = false;
    request.onupgradeneeded = () => {
      const database = request.result;
      if (!database.objectStoreNames.contains(storeName)) database.createObjectStore(storeName, { keyPath: "id" });
    };
    request.onblocked = () => {
      blocked = true;
      reject(new Error("Plugin storage is busy. Close other Zantro windows and retry."));
    };
    request.onerror = () => reject(failure(request.error, "Could not open plugin storage."));
    request.onsuccess = () => {
      // A connection that arrives after the caller gave up is of no use.
      if (blocked) request.result.close();
      else resolve(request.result);
    };
  });
}

async function withStore<T>(mode: IDBTransactionMode, run: (store: IDBObjectStore) => IDBRequest | void): Promise<T> {
  const database = await openDatabase();
  try {
    return await new Promise<T>((resolve, reject) => {
      let request: IDBRequest | void;
      let transaction: IDBTransaction;
      try {
        transaction = database.transaction(storeName, mode);
        request = run(transaction.objectStore(storeName));
      } catch (error) {
        reject(failure(error, "Could not save plugin changes."));
        return;
      }
      transaction.oncomplete = () => resolve((request ? request.result : undefined) as T);
      transaction.onabort = () => reject(failure(transaction.error, "Plugin storage transaction was cancelled."));
      transaction.onerror = () => reject(failure(transaction.error, "Could not save plugin changes."));
    });
  } finally {
    database.close();
  }
}

/** Every record, in ascending id order. */
export function listPluginRecords(): Promise<unknown[]> {
  return withStore<unknown[]>("readonly", (store) => store.getAll());
}

export async function putPluginRecord(record: PluginPackageRecord): Promise<void> {
  await withStore("readwrite", (store) => store.put(record));
}

export async function removePluginRecord(id: string): Promise<void> {
  await withStore("readwrite", (store) => store.delete(id));
}
