// The tree's context menu: a click on an entry with a submenu opens it and
// keeps it open. The widget library's menu opens a submenu on hover and
// lets the following click close it again, so a user who points and clicks
// had to click twice.
//
// The menu keeps the library's own component name: its submenus find the
// menu that hosts them, and with it their styles and classes, by that name;
// under another name every list inside it is drawn unstyled.
import ContextMenu from 'primevue/contextmenu'

export default {
  name: ContextMenu.name,
  extends: ContextMenu,
  methods: {
    onItemClick(event) {
      const item = event.processedItem
      if (this.isProccessedItemGroup(item) && this.isSelected(item)) return
      ContextMenu.methods.onItemClick.call(this, event)
    },
  },
}
