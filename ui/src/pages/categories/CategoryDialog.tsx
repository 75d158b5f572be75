import { useMemo, useState } from "react";
import type { CategoryWithCount } from "../../bridge";
import { CATEGORY_ICONS, CategoryIcon } from "../../categoryIcons";
import { Button } from "../../controls/Button";
import { cx } from "../../controls/cx";
import { Modal } from "../../controls/Modal";
import { runCategoryOp } from "./actions";
import { categoryNameError, HEX_COLOR } from "./logic";

export const CATEGORY_SWATCHES = [
  "#4CAF50", "#FF9800", "#2196F3", "#795548", "#607D8B", "#E91E63",
  "#9C27B0", "#F44336", "#3F51B5", "#00BCD4", "#FF5722", "#8BC34A",
] as const;
const DEFAULT_CATEGORY_COLOR = "#4CAF50";

const fieldClass =
  "h-10 w-full rounded-lg border border-neutral-800 bg-neutral-950 px-3 text-sm text-neutral-100 placeholder:text-neutral-500 focus:border-emerald-600 focus:outline-none";

export function CategoryDialog({
  editing,
  categories,
  onClose,
}: {
  editing: CategoryWithCount | null;
  categories: readonly CategoryWithCount[];
  onClose: () => void;
}) {
  const [name, setName] = useState(editing?.name ?? "");
  const [color, setColor] = useState(editing?.color ?? DEFAULT_CATEGORY_COLOR);
  const [colorText, setColorText] = useState(editing?.color ?? DEFAULT_CATEGORY_COLOR);
  const [icon, setIcon] = useState(editing?.icon ?? "tag");
  const [isIncome, setIsIncome] = useState(editing?.isIncome ?? false);
  const [iconSearch, setIconSearch] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const icons = useMemo(() => {
    const needle = iconSearch.toLowerCase();
    return CATEGORY_ICONS.filter(([iconName]) => iconName.includes(needle));
  }, [iconSearch]);
  const dotColor = HEX_COLOR.test(colorText) ? colorText : color;

  const save = async () => {
    const problem = categoryNameError(name, categories, editing?.id ?? null);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    const fields = { name: name.trim(), color, icon, isIncome };
    if (editing) await runCategoryOp("category/updateCategory", { id: editing.id, ...fields });
    else await runCategoryOp("category/createCategory", fields);
    onClose();
  };

  return (
    <Modal
      title={editing ? "Edit Category" : "Add Category"}
      onClose={onClose}
      onSubmit={() => void save()}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>Cancel</Button>
          <Button type="submit" variant="primary" disabled={saving}>Save</Button>
        </>
      }
    >
      <div className="space-y-5">
        <label className="block space-y-1.5">
          <span className="text-sm font-medium text-neutral-300">Name</span>
          <input
            className={fieldClass}
            placeholder="Category name"
            value={name}
            autoFocus
            onChange={(event) => {
              setName(event.target.value);
              setError(null);
            }}
          />
          {error && <p role="alert" className="text-xs text-red-400">{error}</p>}
        </label>

        <div className="space-y-2">
          <span className="text-sm font-medium text-neutral-300">Color</span>
          <div className="grid w-fit grid-cols-6 gap-2">
            {CATEGORY_SWATCHES.map((swatch) => (
              <button
                key={swatch}
                type="button"
                aria-label={swatch}
                title={swatch}
                onClick={() => {
                  setColor(swatch);
                  setColorText(swatch);
                }}
                className={cx(
                  "h-7 w-7 rounded-full",
                  swatch.toLowerCase() === color.toLowerCase() && "ring-2 ring-white ring-offset-2 ring-offset-neutral-900",
                )}
                style={{ backgroundColor: swatch }}
              />
            ))}
          </div>
          <div className="flex items-center gap-2">
            <span className="h-4 w-4 rounded-full" style={{ backgroundColor: dotColor }} aria-hidden />
            <input
              className={cx(fieldClass, "h-8 w-32 font-mono")}
              placeholder="#000000"
              aria-label="Hex color"
              value={colorText}
              onChange={(event) => {
                const text = event.target.value;
                setColorText(text);
                if (HEX_COLOR.test(text)) setColor(text);
              }}
            />
          </div>
        </div>

        <div className="space-y-2">
          <span className="text-sm font-medium text-neutral-300">Icon</span>
          <input
            className={cx(fieldClass, "h-8")}
            placeholder="Search icons..."
            value={iconSearch}
            onChange={(event) => setIconSearch(event.target.value)}
          />
          <div className="grid max-h-[200px] grid-cols-8 gap-1 overflow-y-auto">
            {icons.map(([iconName]) => (
              <button
                key={iconName}
                type="button"
                title={iconName}
                aria-label={iconName}
                aria-pressed={iconName === icon}
                onClick={() => setIcon(iconName)}
                className={cx(
                  "flex h-9 items-center justify-center rounded-lg text-neutral-300 hover:bg-neutral-800",
                  iconName === icon && "bg-emerald-500/20 text-emerald-300 ring-1 ring-emerald-500",
                )}
              >
                <CategoryIcon name={iconName} className="h-4 w-4" />
              </button>
            ))}
          </div>
        </div>

        <label className="flex items-center gap-2 text-sm text-neutral-300">
          <input
            type="checkbox"
            className="h-4 w-4 accent-emerald-500"
            checked={isIncome}
            onChange={(event) => setIsIncome(event.target.checked)}
          />
          Count as income
        </label>

        <div className="space-y-1.5">
          <span className="text-sm font-medium text-neutral-300">Preview</span>
          <div className="flex items-center gap-2 rounded-lg border border-neutral-800 bg-neutral-950 px-3 py-2" data-testid="category-preview">
            <span className="h-3 w-3 rounded-full" style={{ backgroundColor: color }} aria-hidden />
            <CategoryIcon name={icon} className="h-4 w-4" color={color} />
            <span className={cx("text-sm", name ? "text-neutral-100" : "text-neutral-500")}>{name || "Category name"}</span>
          </div>
        </div>
      </div>
    </Modal>
  );
}
