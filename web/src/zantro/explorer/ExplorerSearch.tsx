// The explorer's asset search: form, category and chain chips and results.
// The explorer owns its state and draws it through the dock's search slot.
import { memo } from "react";
import type { ExplorerFolder } from "../projectDocument";
import { useExplorer } from "./explorerContext";
import { chainLabel, searchChains, searchItems, searchResultLimit, type ExplorerDocument, type SearchQuery } from "./explorerModel";
import { ExplorerItemList } from "./ExplorerItemList";

export interface SearchCategory {
  id: string;
  name: string;
}

export interface SearchState {
  text: string;
  categories: string[];
  chains: string[];
  query: SearchQuery | null;
  open: boolean;
}

export const emptySearch: SearchState = { text: "", categories: [], chains: [], query: null, open: false };

export interface ExplorerSearchProps {
  search: SearchState;
  setSearch(change: (current: SearchState) => SearchState): void;
  categories: readonly SearchCategory[];
  categoryStatus?: string;
  categoriesOf(itemId: string): readonly string[];
  /** Each wallet's folders, for the result cards' menus. */
  foldersOf(sourceId: string): readonly ExplorerFolder[];
}

function toggled(list: readonly string[], value: string): string[] {
  return list.includes(value) ? list.filter((entry) => entry !== value) : [...list, value];
}

export function searchCountLine(count: number): string {
  return `Showing first ${searchResultLimit} of ${count.toLocaleString("en-US")} assets. Refine your search.`;
}

// Searched and drawn again when the document, the query, the category store
// or the folders change: not at each keystroke in the field, nor when the
// selection moves, which the list follows on its own.
const SearchResults = memo(function SearchResults({
  state,
  query,
  categoriesOf,
  foldersOf,
}: {
  state: ExplorerDocument;
  query: SearchQuery;
  /** The category store's names: a new list after every change of the store, which `categoriesOf` reads. */
  categories: readonly SearchCategory[];
  categoriesOf(id: string): readonly string[];
  foldersOf(sourceId: string): readonly ExplorerFolder[];
}) {
  const results = searchItems(state, query, categoriesOf);
  const sources = new Map(state.sources.map((source) => [source.id, source]));
  // A result whose wallet is gone is counted but not drawn.
  const drawn = results.slice(0, searchResultLimit).filter((item) => sources.has(item.sourceId));
  return (
    <div className="zantro-search-results">
      <div className="zantro-search-results-heading">
        Search Results <span className="zantro-explorer-count">{results.length}</span>
      </div>
      {results.length === 0 ? (
        <div className="zantro-explorer-empty">No matching assets.</div>
      ) : (
        <ExplorerItemList
          items={drawn}
          source={(item) => sources.get(item.sourceId)!}
          folders={foldersOf}
          withoutFolder
        />
      )}
      {results.length > searchResultLimit && <div className="zantro-search-more">{searchCountLine(results.length)}</div>}
    </div>
  );
});

// Drawn again when its props or the explorer's shared values change.
export const ExplorerSearch = memo(function ExplorerSearch({
  search,
  setSearch,
  categories,
  categoryStatus,
  categoriesOf,
  foldersOf,
}: ExplorerSearchProps) {
  const { document: state } = useExplorer();
  const submit = () =>
    setSearch((current) => ({
      ...current,
      open: true,
      query: { text: current.text, categories: [...current.categories], chains: [...current.chains] },
    }));
  const chip = (label: string, chosen: boolean, onClick: () => void, key: string) => (
    <button key={key} type="button" className="zantro-search-chip" aria-pressed={chosen} onClick={onClick}>
      {label}
    </button>
  );
  return (
    <div className="zantro-explorer-search">
      <form
        className="zantro-search-form"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <input
          type="search"
          aria-label="Search assets"
          placeholder="Search assets..."
          value={search.text}
          onChange={(event) => {
            const text = event.target.value;
            setSearch((current) => ({ ...current, text }));
          }}
        />
        <button type="submit">Search</button>
        <button
          type="button"
          className="zantro-search-toggle"
          aria-expanded={search.open}
          title={search.open ? "Hide search filters and results" : "Show search filters and results"}
          aria-label={search.open ? "Hide search filters and results" : "Show search filters and results"}
          onClick={() => setSearch((current) => ({ ...current, open: !current.open }))}
        >
          {search.open ? "▴" : "▾"}
        </button>
      </form>
      {search.open && (
        <div className="zantro-search-filters">
          <div className="zantro-search-group-label">Asset Categories</div>
          {categoryStatus && <div className="zantro-search-status">{categoryStatus}</div>}
          <div className="zantro-search-chips">
            {categories.map((category) =>
              chip(
                category.name,
                search.categories.includes(category.id),
                () => setSearch((current) => ({ ...current, categories: toggled(current.categories, category.id) })),
                category.id,
              ),
            )}
          </div>
          <div className="zantro-search-group-label">Blockchains</div>
          <div className="zantro-search-chips">
            {searchChains(state).map((chain) =>
              chip(
                chainLabel(chain),
                search.chains.includes(chain),
                () => setSearch((current) => ({ ...current, chains: toggled(current.chains, chain) })),
                chain,
              ),
            )}
          </div>
          <div className="zantro-search-actions">
            <button
              type="button"
              onClick={() => setSearch((current) => ({ ...current, text: "", categories: [], chains: [], query: null }))}
            >
              Clear
            </button>
            <button type="button" onClick={submit}>
              Search
            </button>
          </div>
          {search.query && (
            <SearchResults state={state} query={search.query} categories={categories} categoriesOf={categoriesOf} foldersOf={foldersOf} />
          )}
        </div>
      )}
    </div>
  );
});
