// The glyphs of the category icon names. Any name outside the set, including
// names stored before the set changed, shows the question-mark glyph.
import {
  ArrowLeftRight,
  BookOpen,
  Briefcase,
  Car,
  CircleAlert,
  CircleHelp,
  Coffee,
  CreditCard,
  DollarSign,
  Film,
  Folder,
  Gift,
  Globe,
  Heart,
  House,
  Key,
  Lock,
  MapPin,
  Monitor,
  Moon,
  Music,
  Package,
  Percent,
  Phone,
  Plane,
  Repeat,
  Scissors,
  Shield,
  ShoppingBag,
  ShoppingCart,
  Star,
  Sun,
  Tag,
  TrendingUp,
  Truck,
  Umbrella,
  Utensils,
  Wifi,
  Wrench,
  Zap,
  type LucideIcon,
} from "lucide-react";

/** The icon names the picker offers, in order. */
export const CATEGORY_ICONS: readonly (readonly [string, LucideIcon])[] = [
  ["shopping-cart", ShoppingCart],
  ["utensils", Utensils],
  ["car", Car],
  ["home", House],
  ["zap", Zap],
  ["film", Film],
  ["shopping-bag", ShoppingBag],
  ["heart", Heart],
  ["repeat", Repeat],
  ["plane", Plane],
  ["book-open", BookOpen],
  ["scissors", Scissors],
  ["gift", Gift],
  ["trending-up", TrendingUp],
  ["arrow-left-right", ArrowLeftRight],
  ["alert-circle", CircleAlert],
  ["help-circle", CircleHelp],
  ["coffee", Coffee],
  ["credit-card", CreditCard],
  ["briefcase", Briefcase],
  ["music", Music],
  ["wifi", Wifi],
  ["phone", Phone],
  ["monitor", Monitor],
  ["globe", Globe],
  ["map-pin", MapPin],
  ["dollar-sign", DollarSign],
  ["percent", Percent],
  ["tag", Tag],
  ["folder", Folder],
  ["star", Star],
  ["shield", Shield],
  ["sun", Sun],
  ["moon", Moon],
  ["umbrella", Umbrella],
  ["truck", Truck],
  ["package", Package],
  ["key", Key],
  ["lock", Lock],
  ["tool", Wrench],
];

export const CATEGORY_ICON_NAMES: readonly string[] = CATEGORY_ICONS.map(([name]) => name);

const BY_NAME = new Map<string, LucideIcon>(CATEGORY_ICONS);

/** The glyph for a stored icon name; unknown names get the question mark. */
export function categoryIcon(name: string): LucideIcon {
  return BY_NAME.get(name) ?? CircleHelp;
}

/** Whether the name shows its own glyph rather than the fallback. */
export function isKnownCategoryIcon(name: string): boolean {
  return BY_NAME.has(name);
}

export function CategoryIcon({ name, className, color }: { name: string; className?: string; color?: string }) {
  const Icon = categoryIcon(name);
  return <Icon className={className} style={color ? { color } : undefined} aria-hidden data-icon={isKnownCategoryIcon(name) ? name : "help-circle"} />;
}
