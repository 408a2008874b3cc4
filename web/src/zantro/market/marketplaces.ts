// Display names of the two ordinals marketplaces whose public collection
// pages the floor research reads (the back end holds their hosts).
export const firstMarketplaceName = "MAGISAT.IO";
export const secondMarketplaceName = "Gamma";
