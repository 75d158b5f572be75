import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, FolderPlus, Merge, Pencil, Plus, Trash2 } from "lucide-react";
import { callOp, useArea, type CategoryGroup, type CategoryWithCount } from "../../bridge";
import { CategoryIcon } from "../../categoryIcons";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { openTransactionsFor, runCategoryOp } from "./actions";
import { CategoryDialog } from "./CategoryDialog";
import { DeleteCategoryDialog } from "./DeleteCategoryDialog";
import { GroupDialog } from "./GroupDialog";
import { moveCard } from "./logic";
import { MergeDialog } from "./MergeDialog";

type Dialog =
  | { kind: "category"; editing: CategoryWithCount | null }
  | { kind: "delete"; category: CategoryWithCount }
  | { kind: "merge" }
  | { kind: "group"; editing: CategoryGroup | null };

export function CategoriesTab() {
  const { categories, categoryGroups } = useArea("category");
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);

  useEffect(() => {
    void runCategoryOp("category/fetchCategories", {});
    void runCategoryOp("category/fetchCategoryGroups", {});
  }, []);

  const close = () => setDialog(null);

  // The keyboard's way to reorder: a card's own buttons move it one place; the moved card's
  // button keeps the focus and the new place is announced.
  const [announcement, setAnnouncement] = useState("");
  const refocus = useRef<{ id: string; label: string } | null>(null);
  useEffect(() => {
    const target = refocus.current;
    if (!target) return;
    refocus.current = null;
    const card = document.querySelector(`[data-category-id="${CSS.escape(target.id)}"]`);
    const button = card?.querySelector<HTMLButtonElement>(`button[data-move="${target.label}"]:not(:disabled)`);
    (button ?? card?.querySelector<HTMLElement>("button[data-move]:not(:disabled)"))?.focus();
  }, [categories]);

  const moveBy = async (category: CategoryWithCount, delta: -1 | 1) => {
    const index = categories.findIndex((c) => c.id === category.id);
    const neighbour = categories[index + delta];
    if (!neighbour) return;
    const next = moveCard(categories, category.id, neighbour.id);
    if (!next) return;
    refocus.current = { id: category.id, label: delta < 0 ? "earlier" : "later" };
    await runCategoryOp("category/setCategoriesOrder", { categories: next });
    await runCategoryOp("category/reorderCategories", { ids: next.map((c) => c.id) });
    setAnnouncement(`${category.name} moved to position ${index + delta + 1} of ${categories.length}`);
  };

  const drop = async (targetId: string) => {
    const fromId = dragged;
    setDragged(null);
    setDropTarget(null);
    if (!fromId) return;
    const next = moveCard(categories, fromId, targetId);
    if (!next) return;
    await runCategoryOp("category/setCategoriesOrder", { categories: next });
    await runCategoryOp("category/reorderCategories", { ids: next.map((c) => c.id) });
  };

  const deleteGroup = async (group: CategoryGroup) => {
    let accepted = false;
    try {
      accepted = await callOp("category/confirmDeleteCategoryGroup", {});
    } catch {
      accepted = false;
    }
    if (accepted) await runCategoryOp("category/deleteCategoryGroup", { id: group.id });
  };

  return (
    <div className="space-y-6">
      <div className="flex flex-wrap justify-end gap-2">
        <Button variant="outline" onClick={() => setDialog({ kind: "merge" })}>
          <Merge className="h-4 w-4" aria-hidden />
          Merge Categories
        </Button>
        <Button variant="outline" onClick={() => setDialog({ kind: "group", editing: null })}>
          <FolderPlus className="h-4 w-4" aria-hidden />
          Add Group
        </Button>
        <Button variant="primary" onClick={() => setDialog({ kind: "category", editing: null })}>
          <Plus className="h-4 w-4" aria-hidden />
          Add Category
        </Button>
      </div>

      {categoryGroups.length > 0 && (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3" data-testid="group-cards">
          {categoryGroups.map((group) => (
            <div
              key={group.id}
              data-testid="group-card"
              onClick={() => void openTransactionsFor(group.categoryIds)}
              className="group flex cursor-pointer items-center justify-between gap-3 rounded-xl border border-neutral-800 bg-neutral-900 px-4 py-3 hover:border-neutral-700"
            >
              {/* The card's own action for the keyboard; a click anywhere on the card does the same. */}
              <button type="button" className="min-w-0 flex-1 rounded text-left focus-visible:outline-2 focus-visible:outline-emerald-500">
                <p className="truncate font-medium text-neutral-100">{group.name}</p>
                <p className="text-xs text-neutral-400">{`${group.categoryIds.length} categories`}</p>
              </button>
              <div className="flex gap-1" onClick={(event) => event.stopPropagation()}>
                <Button variant="ghost" size="icon" aria-label={`Edit ${group.name}`} title="Edit" onClick={() => setDialog({ kind: "group", editing: group })}>
                  <Pencil className="h-4 w-4" aria-hidden />
                </Button>
                <Button variant="ghost" size="icon" aria-label={`Delete ${group.name}`} title="Delete" onClick={() => void deleteGroup(group)}>
                  <Trash2 className="h-4 w-4" aria-hidden />
                </Button>
              </div>
            </div>
          ))}
        </div>
      )}

      {categories.length === 0 ? (
        <p className="py-12 text-center text-sm text-neutral-400">No categories yet.</p>
      ) : (
        <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-3" data-testid="category-cards">
          {categories.map((category, index) => (
            <div
              key={category.id}
              draggable
              data-testid="category-card"
              data-category-id={category.id}
              onDragStart={(event) => {
                setDragged(category.id);
                event.dataTransfer.effectAllowed = "move";
                event.dataTransfer.setData("text/plain", category.id);
              }}
              onDragOver={(event) => {
                event.preventDefault();
                setDropTarget(category.id);
              }}
              onDragLeave={() => setDropTarget((current) => (current === category.id ? null : current))}
              onDragEnd={() => {
                setDragged(null);
                setDropTarget(null);
              }}
              onDrop={(event) => {
                event.preventDefault();
                void drop(category.id);
              }}
              onClick={() => void openTransactionsFor([category.id])}
              className={cx(
                "group flex cursor-pointer items-center gap-3 rounded-xl border bg-neutral-900 px-4 py-3 transition-colors",
                dropTarget === category.id && dragged !== category.id ? "border-emerald-500" : "border-neutral-800 hover:border-neutral-700",
                dragged === category.id && "opacity-50",
              )}
            >
              <div
                className="flex h-10 w-10 shrink-0 items-center justify-center rounded-lg"
                style={{ backgroundColor: `${category.color}20` }}
              >
                <CategoryIcon name={category.icon} className="h-5 w-5" color={category.color} />
              </div>
              <button type="button" className="min-w-0 flex-1 rounded text-left focus-visible:outline-2 focus-visible:outline-emerald-500">
                <p className="truncate font-medium text-neutral-100">{category.name}</p>
                <p className="text-xs text-neutral-400">{`${category.transactionCount} transactions`}</p>
              </button>
              <div
                className="flex gap-1 opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100"
                onClick={(event) => event.stopPropagation()}
              >
                <Button
                  variant="ghost"
                  size="icon"
                  data-move="earlier"
                  aria-label={`Move ${category.name} earlier`}
                  title="Move earlier"
                  disabled={index === 0}
                  onClick={() => void moveBy(category, -1)}
                >
                  <ChevronLeft className="h-4 w-4" aria-hidden />
                </Button>
                <Button
                  variant="ghost"
                  size="icon"
                  data-move="later"
                  aria-label={`Move ${category.name} later`}
                  title="Move later"
                  disabled={index === categories.length - 1}
                  onClick={() => void moveBy(category, 1)}
                >
                  <ChevronRight className="h-4 w-4" aria-hidden />
                </Button>
                <Button variant="ghost" size="icon" aria-label={`Edit ${category.name}`} title="Edit" onClick={() => setDialog({ kind: "category", editing: category })}>
                  <Pencil className="h-4 w-4" aria-hidden />
                </Button>
                {!category.isDefault && (
                  <Button variant="ghost" size="icon" aria-label={`Delete ${category.name}`} title="Delete" onClick={() => setDialog({ kind: "delete", category })}>
                    <Trash2 className="h-4 w-4" aria-hidden />
                  </Button>
                )}
              </div>
            </div>
          ))}
        </div>
      )}

      <p role="status" className="sr-only">
        {announcement}
      </p>
      {dialog?.kind === "category" && <CategoryDialog editing={dialog.editing} categories={categories} onClose={close} />}
      {dialog?.kind === "delete" && <DeleteCategoryDialog category={dialog.category} categories={categories} onClose={close} />}
      {dialog?.kind === "merge" && <MergeDialog categories={categories} onClose={close} />}
      {dialog?.kind === "group" && (
        <GroupDialog editing={dialog.editing} groups={categoryGroups} categories={categories} onClose={close} />
      )}
    </div>
  );
}
