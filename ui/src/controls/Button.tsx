import type { ButtonHTMLAttributes } from "react";
import { cx } from "./cx";

export type ButtonVariant = "primary" | "secondary" | "outline" | "ghost" | "danger" | "dangerOutline";
export type ButtonSize = "sm" | "md" | "icon";

const VARIANTS: Record<ButtonVariant, string> = {
  primary: "bg-emerald-600 text-white hover:bg-emerald-500 focus-visible:outline-emerald-400",
  secondary: "bg-neutral-800 text-neutral-100 hover:bg-neutral-700 focus-visible:outline-neutral-400",
  outline:
    "border border-neutral-700 bg-transparent text-neutral-200 hover:bg-neutral-800 focus-visible:outline-neutral-400",
  ghost: "bg-transparent text-neutral-300 hover:bg-neutral-800 hover:text-neutral-100 focus-visible:outline-neutral-400",
  danger: "bg-red-600 text-white hover:bg-red-500 focus-visible:outline-red-400",
  dangerOutline: "border border-red-500/60 bg-transparent text-red-400 hover:bg-red-500/10 focus-visible:outline-red-400",
};

const SIZES: Record<ButtonSize, string> = {
  sm: "h-8 gap-1.5 px-3 text-xs",
  md: "h-10 gap-2 px-4 text-sm",
  icon: "h-9 w-9",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

export function Button({ variant = "secondary", size = "md", className, type = "button", ...rest }: ButtonProps) {
  return (
    <button
      type={type}
      className={cx(
        "inline-flex shrink-0 items-center justify-center rounded-lg font-medium transition-colors",
        "focus-visible:outline-2 focus-visible:outline-offset-2",
        "disabled:cursor-not-allowed disabled:opacity-50",
        VARIANTS[variant],
        SIZES[size],
        className,
      )}
      {...rest}
    />
  );
}
