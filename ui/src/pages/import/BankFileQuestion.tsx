import { useEffect, useState } from "react";
import { Columns3 } from "lucide-react";
import { useArea, type BankFileQuestion, type CsvColumnMapping, type ImportFileEntry } from "../../bridge";
import { Button } from "../../controls/Button";
import { Modal } from "../../controls/Modal";
import { Select, type SelectOption } from "../../controls/Select";
import { run } from "./run";

type ColumnField = "date" | "description" | "memo" | "amount" | "debit" | "credit" | "balance" | "currency";
type AmountStyle = "signed" | "split";

const NONE = "-1";
const EMPTY_MAPPING: CsvColumnMapping = {
  headerRecord: -1,
  date: -1,
  description: -1,
  memo: -1,
  amount: -1,
  debit: -1,
  credit: -1,
  balance: -1,
  currency: -1,
  dateOrder: "YYYY-MM-DD",
  decimal: "point",
};

const DECIMALS: SelectOption[] = [
  { value: "point", label: "1,234.56 (point)" },
  { value: "comma", label: "1.234,56 (comma)" },
];
const AMOUNT_STYLES: SelectOption<AmountStyle>[] = [
  { value: "signed", label: "One column, minus for money out" },
  { value: "split", label: "Separate debit and credit columns" },
];

// Bank files ask once per entry by themselves; reopening is the user's choice.
const openedOnce = new Set<string>();

function columnOptions(question: BankFileQuestion, headerRecord: number, optional: boolean): SelectOption[] {
  const names = headerRecord >= 0 ? (question.records[headerRecord] ?? []) : [];
  const example = question.records[headerRecord + 1] ?? [];
  const options: SelectOption[] = [];
  if (optional) options.push({ value: NONE, label: "None" });
  for (let column = 0; column < question.columnCount; column++) {
    const name = names[column]?.trim() || `Column ${column + 1}`;
    const sample = example[column]?.trim();
    options.push({ value: String(column), label: sample ? `${name} (${sample})` : name });
  }
  return options;
}

function ColumnPicker({
  label,
  field,
  mapping,
  question,
  optional = false,
  onChange,
}: {
  label: string;
  field: ColumnField;
  mapping: CsvColumnMapping;
  question: BankFileQuestion;
  optional?: boolean;
  onChange: (mapping: CsvColumnMapping) => void;
}) {
  const value = mapping[field] < 0 ? (optional ? NONE : null) : String(mapping[field]);
  return (
    <label className="flex flex-col gap-1 text-xs text-neutral-400">
      <span aria-hidden>{label}</span>
      <Select
        ariaLabel={label}
        value={value}
        placeholder="Choose a column"
        options={columnOptions(question, mapping.headerRecord, optional)}
        onChange={(chosen) => onChange({ ...mapping, [field]: Number(chosen) })}
      />
    </label>
  );
}

function FilePreview({ question, headerRecord }: { question: BankFileQuestion; headerRecord: number }) {
  return (
    <div className="max-h-56 overflow-auto rounded-lg border border-neutral-800">
      <table className="w-full text-left text-xs text-neutral-300" aria-label="The first rows of the file">
        <tbody>
          {question.records.map((cells, index) => (
            <tr
              key={index}
              className={index === headerRecord ? "bg-neutral-800 font-semibold text-neutral-100" : "border-t border-neutral-800"}
            >
              {cells.map((cell, column) => (
                <td key={column} className="px-2 py-1 whitespace-nowrap">
                  {cell}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function ColumnsForm({
  question,
  mapping,
  onChange,
}: {
  question: BankFileQuestion;
  mapping: CsvColumnMapping;
  onChange: (mapping: CsvColumnMapping) => void;
}) {
  const split = mapping.amount < 0 && (mapping.debit >= 0 || mapping.credit >= 0);
  const [style, setStyle] = useState<AmountStyle>(split ? "split" : "signed");
  const picker = (label: string, field: ColumnField, optional = false) => (
    <ColumnPicker label={label} field={field} mapping={mapping} question={question} optional={optional} onChange={onChange} />
  );
  return (
    <div className="space-y-4">
      <p className="text-sm text-neutral-400">
        Kesto reads this {question.fileType} file on your computer. Choose what each column holds once: the next file
        with the same columns imports without asking.
      </p>
      <FilePreview question={question} headerRecord={mapping.headerRecord} />
      <label className="flex items-center gap-2 text-sm text-neutral-200">
        <input
          type="checkbox"
          className="h-4 w-4 accent-emerald-500"
          checked={mapping.headerRecord >= 0}
          onChange={(event) => onChange({ ...mapping, headerRecord: event.target.checked ? 0 : -1 })}
        />
        The first row holds the column names
      </label>
      <div className="grid grid-cols-2 gap-3">
        {picker("Date", "date")}
        {picker("Description", "description")}
        <label className="flex flex-col gap-1 text-xs text-neutral-400">
          <span aria-hidden>Amounts</span>
          <Select
            ariaLabel="Amounts"
            value={style}
            options={AMOUNT_STYLES}
            onChange={(chosen) => {
              setStyle(chosen);
              onChange(
                chosen === "signed"
                  ? { ...mapping, debit: -1, credit: -1 }
                  : { ...mapping, amount: -1 },
              );
            }}
          />
        </label>
        {style === "signed" ? (
          picker("Amount", "amount")
        ) : (
          <>
            {picker("Debit", "debit", true)}
            {picker("Credit", "credit", true)}
          </>
        )}
        {picker("Notes", "memo", true)}
        {picker("Balance", "balance", true)}
        {picker("Currency", "currency", true)}
        <label className="flex flex-col gap-1 text-xs text-neutral-400">
          <span aria-hidden>Date format</span>
          <Select
            ariaLabel="Date format"
            value={mapping.dateOrder}
            options={question.dateOrders.map((order) => ({ value: order, label: order }))}
            onChange={(dateOrder) => onChange({ ...mapping, dateOrder })}
          />
        </label>
        <label className="flex flex-col gap-1 text-xs text-neutral-400">
          <span aria-hidden>Decimal mark</span>
          <Select
            ariaLabel="Decimal mark"
            value={mapping.decimal}
            options={DECIMALS}
            onChange={(decimal) => onChange({ ...mapping, decimal })}
          />
        </label>
      </div>
    </div>
  );
}

function DateOrderForm({
  question,
  dateOrder,
  onChange,
}: {
  question: BankFileQuestion;
  dateOrder: string;
  onChange: (dateOrder: string) => void;
}) {
  return (
    <div className="space-y-4">
      <p className="text-sm text-neutral-400">
        These dates read differently depending on whether the day or the month comes first:
      </p>
      <ul className="flex flex-wrap gap-2 text-sm text-neutral-200 tabular-nums">
        {question.dateExamples.map((example) => (
          <li key={example} className="rounded bg-neutral-800 px-2 py-0.5">
            {example}
          </li>
        ))}
      </ul>
      <label className="flex flex-col gap-1 text-xs text-neutral-400">
        <span aria-hidden>Date format</span>
        <Select
          ariaLabel="Date format"
          value={dateOrder}
          options={question.dateOrders.map((order) => ({ value: order, label: order }))}
          onChange={onChange}
        />
      </label>
    </div>
  );
}

/** Asks what a bank file's columns hold, or the order of its dates, and sends the answer. */
export function BankFileQuestionDialog({ entry, onClose }: { entry: ImportFileEntry; onClose: () => void }) {
  const question = entry.bankQuestion;
  const [mapping, setMapping] = useState<CsvColumnMapping>(question?.guess ?? EMPTY_MAPPING);
  const [dateOrder, setDateOrder] = useState<string>(question?.dateOrders[0] ?? "YYYY-MM-DD");
  const [sending, setSending] = useState(false);
  if (!question) return null;
  const columns = question.kind === "columns";

  const submit = () => {
    setSending(true);
    void run("import/answerBankFile", columns ? { id: entry.id, mapping } : { id: entry.id, dateOrder }).then(
      (answer) => {
        setSending(false);
        if (answer?.outcome === "completed") onClose();
      },
    );
  };

  return (
    <Modal
      title={columns ? "Which column holds what?" : "Which date format does this file use?"}
      onClose={onClose}
      width="lg"
      onSubmit={submit}
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            Not Now
          </Button>
          <Button type="submit" variant="primary" disabled={sending}>
            Import
          </Button>
        </>
      }
    >
      <p className="mb-3 truncate text-sm font-medium text-neutral-200" title={entry.file.name}>
        {entry.file.name}
      </p>
      {columns ? (
        <ColumnsForm question={question} mapping={mapping} onChange={setMapping} />
      ) : (
        <DateOrderForm question={question} dateOrder={dateOrder} onChange={setDateOrder} />
      )}
      {entry.errorMessage && (
        <p role="alert" className="mt-4 rounded-lg bg-red-500/10 px-3 py-2 text-sm text-red-300">
          {entry.errorMessage}
        </p>
      )}
    </Modal>
  );
}

/**
 * The row's way to the question of its bank file. The first file that asks opens its dialog by
 * itself, once; the others wait for their button.
 */
export function BankFileQuestionButton({ entry }: { entry: ImportFileEntry }) {
  const { files } = useArea("import");
  const firstAsking = files.find((file) => file.processingState === "question")?.id === entry.id;
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (!firstAsking || openedOnce.has(entry.id)) return;
    openedOnce.add(entry.id);
    setOpen(true);
  }, [firstAsking, entry.id]);

  if (entry.processingState !== "question" || !entry.bankQuestion) return null;
  return (
    <>
      <Button size="sm" variant="outline" className="mt-2" onClick={() => setOpen(true)}>
        <Columns3 className="h-3.5 w-3.5" aria-hidden />
        {entry.bankQuestion.kind === "columns" ? "Choose Columns" : "Choose Date Format"}
      </Button>
      {open && <BankFileQuestionDialog entry={entry} onClose={() => setOpen(false)} />}
    </>
  );
}
